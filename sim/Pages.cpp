#include "Pages.h"

#include "Era.h"

namespace parloo::sim::pages {

namespace {

// The title is HTML-escaped; the returned text ends inside <head>, so every caller appends
// "</head>" itself.
QByteArray head(const QString &title)
{
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\" "
           "id=\"service\" class=\"no_js\">\n"
           "<head>\n<meta http-equiv=\"Content-type\" content=\"text/html; charset=utf-8\" "
           "/>\n<title>" +
           htmlEscape(title) + "</title>\n";
}

// The form posts to /login.php on the host web; web and lsd are inserted without escaping. lsd
// appears twice: as the hidden lsd value, and its first four characters after "140312_" in lgnrnd,
// so lsd "AbCdEf" gives "140312_AbCd".
QByteArray loginForm(const QString &web, const QString &lsd, bool placeholder)
{
    const QByteArray w = web.toUtf8();
    // With placeholder, a visible text field reading "Password" stands before a hidden password
    // field, both at tabindex 2; without it only the password field is written.
    QByteArray pass =
        placeholder
            ? "<input type=\"text\" class=\"inputtext DOMControl_placeholder\" "
              "name=\"pass_placeholder\" "
              "value=\"Password\" title=\"Password\" id=\"pass_placeholder\" tabindex=\"2\" />"
              "<input type=\"password\" class=\"inputtext hidden_elem\" name=\"pass\" id=\"pass\" "
              "tabindex=\"2\" />"
            : "<input type=\"password\" class=\"inputtext\" name=\"pass\" id=\"pass\" "
              "tabindex=\"2\" />";
    return "<form method=\"POST\" action=\"http://" + w +
           "/login.php?login_attempt=1\" id=\"login_form\" onsubmit=\"return "
           "Event.__inlineSubmit(this,event)\">\n"
           "<input type=\"hidden\" name=\"charset_test\" "
           "value=\"&euro;,&acute;,\xe2\x82\xac,\xc2\xb4,\xe6\xb0\xb4,\xd0\x94,\xd0\x84\" />\n"
           "<input type=\"hidden\" id=\"locale\" name=\"locale\" value=\"en_US\" "
           "autocomplete=\"off\" />\n"
           "<input type=\"hidden\" name=\"lsd\" value=\"" +
           lsd.toUtf8() +
           "\" autocomplete=\"off\" />\n"
           "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td class=\"html7magic\"><label "
           "for=\"email\">Email</label></td>"
           "<td class=\"html7magic\"><label for=\"pass\">Password</label></td></tr>\n<tr>"
           "<td><input type=\"text\" class=\"inputtext\" name=\"email\" id=\"email\" value=\"\" "
           "tabindex=\"1\" /></td>\n<td>" +
           pass +
           "</td>\n<td><label class=\"uiButton uiButtonConfirm\" for=\"u0\"><input value=\"Log "
           "In\" tabindex=\"4\" "
           "type=\"submit\" id=\"u0\" /></label></td></tr>\n"
           "<tr><td class=\"login_form_label_field\"><div class=\"uiInputLabel\">"
           "<input type=\"checkbox\" id=\"persistent\" name=\"persistent\" value=\"1\" "
           "tabindex=\"3\" />"
           "<label for=\"persistent\">Keep me logged in</label></div></td>"
           "<td class=\"login_form_label_field\"><a href=\"http://" +
           w +
           "/reset.php\" rel=\"nofollow\">"
           "Forgot your password?</a></td></tr></table>\n"
           "<input type=\"hidden\" name=\"default_persistent\" value=\"0\" />\n"
           "<input type=\"hidden\" name=\"timezone\" value=\"\" autocomplete=\"off\" id=\"u1\" />\n"
           "<input type=\"hidden\" name=\"lgnrnd\" value=\"140312_" +
           lsd.left(4).toUtf8() +
           "\" />\n"
           "<input type=\"hidden\" id=\"lgnjs\" name=\"lgnjs\" value=\"n\" />\n</form>\n";
}

}  // namespace

// LoginOptions choose the optional pieces: a handheld alternate link and the login form, which
// posts to actionHost when it is set and to web otherwise.
QByteArray home(const QString &web, const LoginOptions &options, const QString &lsd)
{
    const QByteArray w = web.toUtf8();
    QByteArray page = head(QStringLiteral("Welcome! | Log in or sign up"));
    if (options.handheldLink)
        page += "<link rel=\"alternate\" media=\"handheld\" href=\"http://" + w +
                "/m/?refsrc=http%3A%2F%2F" + w + "%2F&amp;refid=8\" />\n";
    // This closes the head opened by head() and opens the page body and header bar.
    page += "</head>\n<body class=\"fbIndex UIPage_LoggedOut\">\n<div id=\"blueBar\"><div "
            "id=\"pageHead\">"
            "<h1 id=\"pageLogo\"><a href=\"http://" +
            w + "/\" title=\"Home\"></a></h1>\n";
    // When loginForm is off the header bar holds only the logo link.
    if (options.loginForm)
        page += "<div class=\"menu_login_container\">" +
                loginForm(options.actionHost.isEmpty() ? web : options.actionHost, lsd,
                          options.passPlaceholder) +
                "</div>\n";
    // Closes the bar, adds the fixed tagline and ends the document.
    page += "</div></div>\n<div id=\"content\"><h2>Connect and share with the people in your "
            "life.</h2></div>\n"
            "</body>\n</html>\n";
    return page;
}

// Always uses the plain password field and web as the form host; LoginOptions do not apply here.
QByteArray wrongPassword(const QString &web, const QString &lsd)
{
    // The error box sits above a fresh login form carrying the same lsd.
    return head(QStringLiteral("Log In | Service")) +
           "</head>\n<body class=\"login_page\">\n"
           "<div id=\"content\"><div class=\"UIFullPage_Container\"><div class=\"login_error_box\">"
           "<h2 class=\"main_message\" id=\"standard_error\">Incorrect Email/Password "
           "Combination</h2>"
           "<p class=\"sub_message\" id=\"standard_explanation\"><p>Passwords are case sensitive. "
           "Please check your CAPS lock key.</p></p></div>\n" +
           loginForm(web, lsd, false) + "</div></div>\n</body>\n</html>\n";
}

// Only a Continue link to /checkpoint/ on web follows the message; no form is shown.
QByteArray confirmComputer(const QString &web)
{
    return head(QStringLiteral("Security Check")) +
           "</head>\n<body>\n<div id=\"content\">"
           "<div class=\"UISimpleMessage\"><div class=\"UISimpleMessage_Title\">Please confirm "
           "your identity</div>"
           "<div class=\"UISimpleMessage_Content\">You are logging in from a computer we do not "
           "recognise. "
           "<a href=\"http://" +
           web.toUtf8() + "/checkpoint/\">Continue</a></div></div></div>\n</body>\n</html>\n";
}

// Only name is HTML-escaped and web JSON-escaped; userId, postFormId, fbDtsg, logoutHash,
// composerId, pictureUrl, channel and the unread keys are inserted as given.
QByteArray signedIn(const QString &web, const SignedInPage &p)
{
    const QByteArray w = web.toUtf8();
    const QByteArray id = p.userId.toUtf8();
    QByteArray page = head(QStringLiteral("Service"));
    // userId is written unquoted as the user value, while postFormId and fbDtsg sit inside string
    // literals; web goes through jsonEscape because it is inside a script string, where its
    // slashes become "\/".
    page += "<script type=\"text/javascript\">Env={user:" + id +
            ",locale:\"en_US\",method:\"GET\",ps_limit:5,ps_ratio:4,svn_rev:290913,"
            "static_base:\"http:\\/\\/static.service.localhost\\/\",www_base:\"http:\\/\\/" +
            jsonEscape(web) + "\\/\",rep_lag:2,post_form_id:\"" + p.postFormId.toUtf8() +
            "\",fb_dtsg:\"" + p.fbDtsg.toUtf8() +
            "\",ajaxpipe_token:\"AXjR3mDz\",lhsh:\"b9a1f\"};</script>\n";
    page += "</head>\n<body class=\"home fbx hasLeftCol\">\n<div id=\"blueBar\"></div>\n"
            "<div id=\"pageHead\"><div id=\"headNav\"><ul id=\"pageNav\">\n"
            "<li class=\"topNavLink\"><a href=\"http://" +
            w +
            "/?ref=home\">Home</a></li>\n"
            "<li class=\"topNavLink tinyman\"><a href=\"http://" +
            w + "/profile.php?id=" + id + "\" id=\"navAccountName\">" + htmlEscape(p.name) +
            "</a></li>\n";
    // The picture item appears only when pictureUrl is not empty.
    if (!p.pictureUrl.isEmpty())
        page += "<li class=\"navAccountPicItem\"><a href=\"http://" + w + "/profile.php?id=" + id +
                "\" id=\"navAccountPic\"><img class=\"img\" src=\"" + p.pictureUrl.toUtf8() +
                "\" alt=\"\" /></a></li>\n";
    // logoutForm picks between a POST form carrying post_form_id, fb_dtsg, ref and h as hidden
    // fields, and a plain link carrying h and a fixed t value.
    if (p.logoutForm) {
        page += "<li id=\"navAccount\"><form id=\"logout_form\" method=\"post\" action=\"http://" +
                w +
                "/logout.php\" onsubmit=\"return Event.__inlineSubmit(this,event)\">"
                "<input type=\"hidden\" name=\"post_form_id\" value=\"" +
                p.postFormId.toUtf8() +
                "\" autocomplete=\"off\" />"
                "<input type=\"hidden\" name=\"fb_dtsg\" value=\"" +
                p.fbDtsg.toUtf8() +
                "\" autocomplete=\"off\" />"
                "<input type=\"hidden\" name=\"ref\" value=\"mb\" />"
                "<input type=\"hidden\" name=\"h\" value=\"" +
                p.logoutHash.toUtf8() +
                "\" />"
                "<label class=\"uiLinkButton\"><input type=\"submit\" value=\"Log Out\" "
                "/></label></form></li>\n";
    } else {
        page += "<li class=\"fb_menu\" id=\"fb_menu_logout\"><a href=\"http://" + w +
                "/logout.php?h=" + p.logoutHash.toUtf8() +
                "&amp;t=1292191382\" class=\"fb_menu_link\">Log Out</a></li>\n";
    }
    // Closes the navigation bar and opens the content area that holds the composer, scripts and
    // stream.
    page += "</ul></div></div>\n<div id=\"content\">\n";
    // The composer of the home page: its id appears HTML-quoted in an onclick handler, and in
    // the escaped markup of the share pagelet.
    page += "<div class=\"uiComposer\" onclick=\"UIComposer.focusInstance(&quot;" +
            p.composerId.toUtf8() +
            "&quot;);\"><textarea class=\"DOMControl_placeholder\" name=\"status\">What's on your "
            "mind?</textarea></div>\n";
    // Here the id sits inside a JSON string in a script, so each attribute quote is written as \"
    // in the page and closing tags as <\/div>.
    page += "<script>big_pipe.onPageletArrive({\"id\":\"pagelet_composer\",\"phase\":1,\"content\":"
            "{\"pagelet_composer\":"
            "\"<div class=\\\"uiComposer NewHighLight\\\"  id=\\\"" +
            p.composerId.toUtf8() +
            "\\\"><div class=\\\"uiComposerAttachments\\\"><\\/div><\\/div>\"}});</script>\n";
    // The web chat's display state: one entry per recent conversation with its unread count.
    QByteArray display = "{\\\"t\\\":0";
    // Each unread entry adds its key and count after the leading t entry, in list order. Example:
    // one entry ("42", 3) gives {\"t\":0,\"42\":{\"m\":3},\"z\":{}} in the page.
    for (const auto &c : p.unread)
        display +=
            ",\\\"" + c.first.toUtf8() + "\\\":{\\\"m\\\":" + QByteArray::number(c.second) + "}";
    display += ",\\\"z\\\":{}}";
    // The display object is already escaped for a JSON string, because it ends up inside the
    // quoted onload script.
    page += "<script>big_pipe.onPageletArrive({\"id\":\"pagelet_chat\",\"phase\":2,\"onload\":["
            "\"window.chatDisplay = new ChatDisplay(" +
            display + ", {\\\"popped\\\":false});\"]});</script>\n";
    // Written only when channel is not empty; the iframe path number is qHash(channel) % 100, so
    // it lies between 0 and 99.
    if (!p.channel.isEmpty())
        page += "<script type=\"text/javascript\">channelManager = new ChannelManager(\"p_" + id +
                "\");\nchannelManager.iframeLoad(\"\\/iframe\\/" +
                QByteArray::number(qHash(p.channel) % 100) + "?r=http%3A%2F%2F" + w + "%2F\", \"" +
                p.channel.toUtf8() + "\", true);</script>\n";
    // The stream pagelet is always empty.
    page += "<div id=\"pagelet_stream\">No new stories.</div>\n</div>\n</body>\n</html>\n";
    return page;
}

// The owner name is HTML-escaped for both the title and the image alt; pictureUrl and composerId
// are inserted as given.
QByteArray profile(const QString &web, const QString &ownerName, const QString &pictureUrl,
                   const QString &composerId)
{
    return head(ownerName) +
           "</head>\n<body class=\"profile\">\n<div id=\"content\">"
           "<div id=\"top_bar_pic\"><img class=\"UIProfileImage UIProfileImage_LARGE img\" src=\"" +
           pictureUrl.toUtf8() + "\" alt=\"" + htmlEscape(ownerName) +
           "\" /></div>\n"
           "<div class=\"uiComposer\" onclick=\"UIComposer.focusInstance(&quot;" +
           composerId.toUtf8() +
           "&quot;);\"><textarea name=\"status\">Write something...</textarea></div>\n"
           "<a href=\"http://" +
           web.toUtf8() + "/\">Home</a>\n</div>\n</body>\n</html>\n";
}

// A page whose only work is a script redirect to the owner's photos view; web is JSON-escaped
// because it sits inside a script string, userId is not.
QByteArray photosRedirect(const QString &web, const QString &userId)
{
    return "<html><head><script>var bigPipe = "
           "true;</script><script>window.location.replace(\"http:\\/\\/" +
           jsonEscape(web) + "\\/profile.php?id=" + userId.toUtf8() +
           "&v=photos&ref=ts\")</script></head></html>\n";
}

// The picture markup travels as a JSON string inside a pagelet, so its quotes appear as \" and
// slashes as \/; pictureUrl goes through jsonEscape, so its own slashes become \/ too.
QByteArray photosEscaped(const QString &pictureUrl)
{
    return "<script>big_pipe.onPageletArrive({\"id\":\"profile_top_bar\",\"content\":{\"profile_"
           "top_bar\":"
           "\"<div id=\\\"top_bar_pic\\\"><img class=\\\"UIProfileImage UIProfileImage_LARGE "
           "img\\\" src=\\\"" +
           jsonEscape(pictureUrl) + "\\\" alt=\\\"\\\" \\/><\\/div>\"}});</script>\n";
}

// A fixed page, not built on head(), with nothing taken from arguments.
QByteArray errorPage()
{
    // The service named itself in the title of its error page; the client looks for it.
    return "<!DOCTYPE html>\n<html><head><title>Facebook | Error</title></head>\n<body><div "
           "class=\"UIFullPage_Container\">"
           "<h2>Sorry, something went wrong.</h2><p>We're working on getting this fixed as soon as "
           "we can.</p>"
           "</div></body></html>\n";
}

// Only a script fragment, with no html or head element around it.
QByteArray homeRedirect(const QString &web)
{
    return "<script type=\"text/javascript\">\nwindow.location.replace(\"http:\\/\\/" +
           jsonEscape(web) + "\\/home.php\");\n</script>\n";
}

// The form posts a single email field back to /reset.php on web.
QByteArray resetPage(const QString &web)
{
    return head(QStringLiteral("Forgot your password?")) +
           "</head>\n<body><form method=\"post\" action=\"http://" + web.toUtf8() +
           "/reset.php\"><label>Email: <input type=\"text\" name=\"email\" /></label>"
           "<input type=\"submit\" value=\"Search\" /></form></body></html>\n";
}

// Sets document.domain to "service.localhost"; the frame has no other content.
QByteArray channelFrame()
{
    return "<html><head><script>document.domain = "
           "\"service.localhost\";</script></head><body></body></html>\n";
}

}  // namespace parloo::sim::pages
