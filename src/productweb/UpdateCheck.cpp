/*
 * Parses the update host's answer, compares dotted versions, and fetches the announcement and
 * what's-new pages through a PageFetcher. StartupCheck and MenuUpdateCheck both run
 * FetchUpdateInfo and then IsNewerVersion, and fetch the what's-new page only for a newer version.
 * StartupCheck changes copies of its inputs and hands them back in an outcome. Its one shared
 * write is the announcement tag, claimed by compare-and-exchange, so at most one call fetches the
 * announcement.
 */
#include "productweb/UpdateCheck.h"

#include <QList>
#include <algorithm>

namespace parloo {

// No function in this file reads or writes it; the results travel back in the outcome structs.
TUpdateState UpdateState;

namespace {

// The text of the element that starts at or after `from`; false when the start tag or its end
// tag is missing. `from` moves past the end tag.
bool takeElement(const QString &text, const QString &name, qsizetype &from, QString &value)
{
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const QString close = QStringLiteral("</") + name + QLatin1Char('>');
    const qsizetype start = text.indexOf(open, from);
    if (start < 0)
        return false;
    // The end tag is searched only after the start tag, so "<VERSION></VERSION>" yields an empty
    // value and true.
    const qsizetype begin = start + open.size();
    const qsizetype end = text.indexOf(close, begin);
    if (end < 0)
        return false;
    value = text.mid(begin, end - begin);
    from = end + close.size();
    return true;
}

bool isTrue(const QString &text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString ParseUpdateAnswer(const QString &answer, bool &updateRequired, bool &showAnnouncement)
{
    qsizetype at = 0;
    QString version;
    // Each later search starts where the previous element ended, so an UPDATEREQUIRE placed before
    // VERSION is not found and its flag keeps its value.
    if (!takeElement(answer, QStringLiteral("VERSION"), at, version))
        return QString();
    QString value;
    if (takeElement(answer, QStringLiteral("UPDATEREQUIRE"), at, value))
        updateRequired = isTrue(value);
    if (takeElement(answer, QStringLiteral("SHOWANNOUNCEMENT"), at, value))
        showAnnouncement = isTrue(value);
    return version;
}

QString FetchUpdateInfo(const PageFetcher &fetch, bool &updateRequired, bool &showAnnouncement)
{
    return ParseUpdateAnswer(fetch(UpdateAnswerUrl()), updateRequired, showAnnouncement);
}

QString FetchAnnouncementPage(const PageFetcher &fetch, const QString &currentLang,
                              bool isShowAnnounce, bool showAnnouncement)
{
    if (!isShowAnnounce || !showAnnouncement)
        return QString();
    return FetchPageWithFallback(fetch, AnnouncementPageUrl(currentLang),
                                 AnnouncementFallbackUrl());
}

QString FetchWhatsNewPage(const PageFetcher &fetch, const QString &currentLang)
{
    return FetchPageWithFallback(fetch, WhatsNewPageUrl(currentLang), WhatsNewFallbackUrl());
}

namespace {

// The numbers of a version ("1.42.3"); empty when the text is not one. A part has at most nine
// digits, so it is read without overflow.
QList<quint32> VersionParts(const QString &version)
{
    QList<quint32> parts;
    for (const QString &part : version.split(QLatin1Char('.'))) {
        // Nine digits reach at most 999999999, which is below the quint32 limit. An empty part
        // rejects texts such as "1..2" or "1.", and any sign or space rejects the whole text.
        if (part.isEmpty() || part.size() > 9)
            return {};
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return {};
        parts << part.toUInt();
    }
    return parts;
}

}  // namespace

bool IsNewerVersion(const QString &latestTrimmed, const QString &currentVersion)
{
    const QList<quint32> latest = VersionParts(latestTrimmed);
    if (latest.isEmpty())
        return false;
    const QList<quint32> current = VersionParts(currentVersion.trimmed());
    // The shorter list is padded with zeros. For "1.5" offered against "1.42" running, 1 equals 1,
    // then 5 against 42 returns false.
    for (qsizetype i = 0; i < std::max(latest.size(), current.size()); ++i) {
        const quint32 a = i < latest.size() ? latest[i] : 0;
        const quint32 b = i < current.size() ? current[i] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

StartupOutcome StartupCheck(const StartupInputs &in, const StartupServices &services)
{
    StartupOutcome out;
    out.publicIP = in.publicIP;
    out.clientId = in.clientId;
    out.latestVersion = in.latestVersion;
    out.updateRequired = in.updateRequired;
    out.showAnnouncement = in.showAnnouncement;
    // A cancelled sign-in skips the lookup. With no address, the update check below is skipped as
    // well.
    if (out.publicIP.isEmpty() && !in.signInCancelled)
        out.publicIP = services.lookUpPublicAddress();
    if (out.clientId.isEmpty())
        out.clientId = services.newClientId();
    // A version already known earlier in the run prevents a second update request.
    if (!out.publicIP.isEmpty() && out.latestVersion.isEmpty() && in.autoUpdate) {
        out.latestVersion =
            FetchUpdateInfo(services.fetch, out.updateRequired, out.showAnnouncement).trimmed();
        if (IsNewerVersion(out.latestVersion, in.currentVersion)) {
            out.whatsNewPage = FetchWhatsNewPage(services.fetch, in.currentLang);
            out.wParam = 1;
            out.lParam = out.updateRequired ? 1 : 0;
            // Returning here leaves the announcement tag unclaimed, so when a newer version is
            // found this call fetches no announcement.
            return out;
        }
    }
    int expected = 0;
    // Only the call that swaps 0 to 1 fetches. Later calls see 1 and leave announcementFetched
    // false, even when this fetch returned an empty page.
    if (services.announcementTag.compare_exchange_strong(expected, 1)) {
        out.announcementFetched = true;
        out.announcementPage = FetchAnnouncementPage(services.fetch, in.currentLang,
                                                     in.isShowAnnounce, out.showAnnouncement);
    }
    return out;
}

MenuCheckOutcome MenuUpdateCheck(const PageFetcher &fetch, const QString &currentVersion,
                                 const QString &currentLang, bool updateRequired,
                                 bool showAnnouncement)
{
    MenuCheckOutcome out;
    out.updateRequired = updateRequired;
    out.showAnnouncement = showAnnouncement;
    // Unlike StartupCheck, this always asks the update host, whatever version is already known.
    out.latestVersion = FetchUpdateInfo(fetch, out.updateRequired, out.showAnnouncement).trimmed();
    out.newer = IsNewerVersion(out.latestVersion, currentVersion);
    if (out.newer)
        out.whatsNewPage = FetchWhatsNewPage(fetch, currentLang);
    return out;
}

}  // namespace parloo
