// The product's own hosts (update server, announcements, web site with its banners) and the
// IP-echo services.
#include "SimulatorImpl.h"

namespace parloo::sim {

// Serves the ipecho roles, "update" and "announce". Any other role that reaches this method falls
// through to the web-site paths.
Outcome Simulator::Impl::product(const Ctx &ctx)
{
    const QString &path = ctx.path;
    if (ctx.role.startsWith(u"ipecho")) {
        // "ipecho1" uses slot 0 and every other ipecho role uses slot 1; each slot has its own
        // expected path and on/off switch.
        const int which = ctx.role == u"ipecho1" ? 0 : 1;
        const QString expected =
            which == 0 ? QStringLiteral("/automation/n09230945.asp") : QStringLiteral("/");
        // A switched-off echo service drops the connection instead of answering with an error.
        if (!ipEcho[which]) {
            HttpResponse r;
            r.drop = true;
            return {r};
        }
        if (path != expected)
            return {notFound()};
        return {HttpResponse::text(publicAddress.toUtf8(), "text/html")};
    }
    if (ctx.role == u"update") {
        if (path != u"/update.xml")
            return {notFound()};
        // Each tag line is built separately so that the Missing* kinds can leave one out of the
        // body.
        const QByteArray version = "<VERSION>" + latestVersion.toUtf8() + "</VERSION>\r\n";
        const QByteArray require = QByteArray("<UPDATEREQUIRE>") +
                                   (updateRequired ? "true" : "false") + "</UPDATEREQUIRE>\r\n";
        const QByteArray announce = QByteArray("<SHOWANNOUNCEMENT>") +
                                    (showAnnouncement ? "true" : "false") +
                                    "</SHOWANNOUNCEMENT>\r\n";
        QByteArray body;
        switch (updateKind) {
        case UpdateAnswerKind::Normal:
            body = version + require + announce;
            break;
        case UpdateAnswerKind::Garbage:
            body = "\x7f\x01 ERROR: bucket garbage {}[]<<>>\r\n";
            break;
        case UpdateAnswerKind::NoVersion:
            body = require + announce;
            break;
        case UpdateAnswerKind::NoRequire:
            body = version + announce;
            break;
        case UpdateAnswerKind::NoAnnouncement:
            body = version + require;
            break;
        }
        // A Garbage body goes out as bare text/plain, without the XML declaration or UPDATE
        // wrapper.
        if (updateKind == UpdateAnswerKind::Garbage)
            return {HttpResponse::text(body, "text/plain")};
        return {HttpResponse::text("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<UPDATE>\r\n" +
                                       body + "</UPDATE>\r\n",
                                   "text/xml")};
    }
    // The base URL of the product site; banner images, default banner links and the download links
    // are built on it.
    const QByteArray site = "http://" + withPort(QStringLiteral("www.product.localhost")).toUtf8();
    if (ctx.role == u"announce") {
        // Stored like files in a bucket: names are case-sensitive and absent ones are refused.
        static const QStringList pagesThere = {
            QStringLiteral("/english.html"), QStringLiteral("/English.html"),
            QStringLiteral("/Deutsch.html"), QStringLiteral("/download/english.html"),
            QStringLiteral("/download/deutsch.html")};
        // QStringList::contains is case-sensitive here. "/english.html" and "/English.html" are
        // both listed, but "/ENGLISH.html" gets the 403 XML error.
        if (!pagesThere.contains(path)) {
            HttpResponse r = HttpResponse::text(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>AccessDenied</Code>"
                "<Message>Access Denied</Message><RequestId>5E1A2B3C4D</RequestId></Error>",
                "application/xml");
            r.status = 403;
            return {r};
        }
        // "eutsch" matches both "/Deutsch.html" and "/download/deutsch.html", whatever the case of
        // the first letter.
        const bool german = path.contains(u"eutsch");
        const bool whatsNew = path.startsWith(u"/download/");
        QByteArray body = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=utf-8\"></head><body>";
        if (whatsNew)
            body += german ? "<h2>Neu in Version " + latestVersion.toUtf8() +
                                 "</h2><ul><li>Schnellere Anmeldung</li></ul>"
                           : "<h2>New in version " + latestVersion.toUtf8() +
                                 "</h2><ul><li>Faster sign-in</li><li>New emoticons</li></ul>";
        else
            body += german
                        ? "<h2>Willkommen!</h2><p>Parloo for Facebook grüßt Sie.</p>"
                        : "<h2>Welcome!</h2><p>Thanks for using Parloo for Facebook. <a href=\"" +
                              site + "/download\">Get the latest version</a>.</p>";
        body += "</body></html>\n";
        return {HttpResponse::text(body)};
    }
    // The product's web site.
    if (path == u"/banner/settings.xml") {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<BANNERS>\r\n";
        int n = 0;
        // Tags are numbered from 1 in list order, so the first banner is BANNER1.
        for (const Banner &b : banners) {
            ++n;
            const QByteArray tag = "BANNER" + QByteArray::number(n);
            // An image containing "://" counts as absolute and is kept; otherwise it is placed
            // under the site. For example, "banner1.gif" becomes site + "/banner/banner1.gif".
            const QByteArray image = b.image.contains(u"://")
                                         ? htmlEscape(b.image)
                                         : site + "/banner/" + htmlEscape(b.image);
            // With no link, the banner points at index.php with b set to its rank; "&amp;" is the
            // ampersand escaped for XML.
            const QByteArray link = b.link.isEmpty()
                                        ? site + "/index.php?lang=en&amp;b=" + htmlEscape(b.rank)
                                        : htmlEscape(b.link);
            // With no tooltip text, the tooltip defaults to "Banner " followed by the rank, then
            // escaped like the rest.
            const QByteArray tooltip =
                htmlEscape(b.tooltip.isEmpty() ? QStringLiteral("Banner ") + b.rank : b.tooltip);
            // Targeting texts go out as written, so that "&lt;18" stays an escape.
            xml += "<" + tag + "><IMAGE>" + image + "</IMAGE><LINKTO>" + link +
                   "</LINKTO><DURATION>" + htmlEscape(b.duration) + "</DURATION><TOOLTIP>" +
                   tooltip + "</TOOLTIP><RANK>" + htmlEscape(b.rank) + "</RANK><COUNTRY>" +
                   b.country.toUtf8() + "</COUNTRY><LANGUAGE>" + b.language.toUtf8() +
                   "</LANGUAGE><GENDER>" + b.gender.toUtf8() + "</GENDER><AGE>" + b.age.toUtf8() +
                   "</AGE><EDUCATION>" + b.education.toUtf8() + "</EDUCATION><INCOME>" +
                   b.income.toUtf8() + "</INCOME></" + tag + ">\r\n";
        }
        xml += "</BANNERS>\r\n";
        return {HttpResponse::text(xml, "text/xml")};
    }
    // mid(8) strips "/banner/", so "/banner/banner1.gif" asks picture() for "banner1.gif".
    if (path.startsWith(u"/banner/"))
        return {picture(path.mid(8))};
    // Only act=err is recorded, as a "report" carrying the lang field. Every POST to index.php
    // answers "OK", whatever it carries.
    if (path == u"/index.php" && ctx.req.method == "POST") {
        if (fieldOf(ctx.form, QStringLiteral("act")) == u"err")
            record({QStringLiteral("report"),
                    QString(),
                    {{QStringLiteral("lang"), fieldOf(ctx.form, QStringLiteral("lang"))}}});
        return {HttpResponse::text("OK")};
    }
    if (path == u"/index.php") {
        // The help page echoes the lang query field after HTML-escaping it.
        if (fieldOf(ctx.query, QStringLiteral("act")) == u"hlp")
            return {HttpResponse::text("<html><body><h1>Help</h1><p>Language: " +
                                       htmlEscape(fieldOf(ctx.query, QStringLiteral("lang"))) +
                                       "</p></body></html>\n")};
        return {HttpResponse::text("<html><body><h1>Parloo for Facebook</h1><p>Chat with your "
                                   "friends from your desktop.</p>"
                                   "<a href=\"" +
                                   site + "/download\">Download</a></body></html>\n")};
    }
    // The download page answers with or without a trailing slash.
    if (path == u"/download" || path == u"/download/")
        return {HttpResponse::text("<html><body><h1>Download Parloo for Facebook " +
                                   latestVersion.toUtf8() + "</h1></body></html>\n")};
    return {notFound()};
}

}  // namespace parloo::sim
