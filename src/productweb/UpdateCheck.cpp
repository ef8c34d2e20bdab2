#include "productweb/UpdateCheck.h"

namespace parloo {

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

bool IsNewerVersion(const QString &latestTrimmed, const QString &currentVersion)
{
    return !latestTrimmed.isEmpty() && latestTrimmed != currentVersion;
}

StartupOutcome StartupCheck(const StartupInputs &in, const StartupServices &services)
{
    StartupOutcome out;
    out.publicIP = in.publicIP;
    out.clientId = in.clientId;
    out.latestVersion = in.latestVersion;
    out.updateRequired = in.updateRequired;
    out.showAnnouncement = in.showAnnouncement;
    if (out.publicIP.isEmpty() && !in.signInCancelled)
        out.publicIP = services.lookUpPublicAddress();
    if (out.clientId.isEmpty())
        out.clientId = services.newClientId();
    if (!out.publicIP.isEmpty() && out.latestVersion.isEmpty() && in.autoUpdate) {
        out.latestVersion =
            FetchUpdateInfo(services.fetch, out.updateRequired, out.showAnnouncement).trimmed();
        if (IsNewerVersion(out.latestVersion, in.currentVersion)) {
            out.whatsNewPage = FetchWhatsNewPage(services.fetch, in.currentLang);
            out.wParam = 1;
            out.lParam = out.updateRequired ? 1 : 0;
            return out;
        }
    }
    int expected = 0;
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
    out.latestVersion = FetchUpdateInfo(fetch, out.updateRequired, out.showAnnouncement).trimmed();
    out.newer = IsNewerVersion(out.latestVersion, currentVersion);
    if (out.newer)
        out.whatsNewPage = FetchWhatsNewPage(fetch, currentLang);
    return out;
}

}  // namespace parloo
