/*
 * Turns the product site's banner XML into sorted entry lines and rotates them on a worker.
 * LoadBannerList keeps banners with http or https addresses that match the profile, as pipe-joined
 * lines. BannerRotator::run parses each line back, loads its picture, publishes it under m_mutex
 * for take() and current(), then sleeps for its duration. stop() sets m_stop and wakes every wait;
 * the destructor blocks until the worker clears m_running.
 */
#include "productweb/Banners.h"

#include "platform/ShellOpen.h"
#include "session/WorkerRegistry.h"

#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>

namespace parloo {

namespace {

// An atomic count of milliseconds, so SetBannerMinute and the worker's reads need no lock.
std::atomic<long long> g_bannerMinuteMs{60000};

}  // namespace

bool ParseBannerList(const QByteArray &xml, QList<TBannerElement> &banners)
{
    // Results collect in found and are copied only on success, so any failure leaves the output
    // empty.
    banners.clear();
    QList<TBannerElement> found;
    QXmlStreamReader reader(xml);
    // Depth 1 is the root, 2 a banner, 3 one of its fields; text of deeper elements joins the
    // enclosing field's text.
    int depth = 0;
    QString childName;
    QString childText;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty())
                return false;
            break;
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1)
                sawRoot = true;
            else if (depth == 2)
                found.append(TBannerElement{});
            else if (depth == 3) {
                childName = reader.name().toString();
                childText.clear();
            }
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (depth >= 3)
                childText += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            // A repeated field name keeps its first value, trimmed: " 18-25 " is stored as
            // "18-25".
            if (depth == 3 && !found.isEmpty() && !found.last().texts.contains(childName))
                found.last().texts.insert(childName, childText.trimmed());
            --depth;
            break;
        default:
            break;
        }
    }
    // An empty document has no root and fails; a root with no children succeeds with zero banners.
    if (reader.hasError() || !sawRoot)
        return false;
    banners = found;
    return true;
}

bool MatchesProfile(const TBannerElement &banner, const TDemographic &profile)
{
    const struct {
        const char *element;
        const QString &value;
    } criteria[] = {{"COUNTRY", profile.Country},     {"LANGUAGE", profile.Language},
                    {"GENDER", profile.Gender},       {"AGE", profile.Age},
                    {"EDUCATION", profile.Education}, {"INCOME", profile.Income}};
    for (const auto &c : criteria) {
        // For AGE only the first "&lt;" becomes "<", so the list "&lt;18" matches a profile age of
        // "<18".
        QString list = banner.text(c.element).toLower().trimmed();
        const QString name = QLatin1String(c.element);
        if (name == QLatin1String("AGE")) {
            const qsizetype at = list.indexOf(QLatin1String("&lt;"));
            if (at >= 0)
                list.replace(at, 4, QStringLiteral("<"));
        }
        // Any other list needs the profile value as a substring: the list "us,ca" passes the
        // country "CA".
        if (list == QLatin1String("all"))
            continue;
        QString value = c.value.toLower();
        if (value.isEmpty())
            return false;
        // After the rewrite the list "female" becomes "fedale", which contains "fedale" but no
        // longer "male".
        if (name == QLatin1String("GENDER")) {
            // "male" must not be found inside "female".
            list.replace(QLatin1String("female"), QLatin1String("fedale"));
            value.replace(QLatin1String("female"), QLatin1String("fedale"));
        }
        if (!list.contains(value))
            return false;
    }
    return true;
}

QString BannerEntryLine(const TBannerElement &banner)
{
    return QStringList{banner.text("RANK"), banner.text("IMAGE"), banner.text("LINKTO"),
                       banner.text("DURATION"), banner.text("TOOLTIP")}
        .join(QLatin1Char('|'));
}

void AddBannerEntry(QStringList &list, const QString &line)
{
    const auto less = [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    };
    // Expects list already sorted case-insensitively; an equal entry at the insertion point is a
    // duplicate, so "A|x" is not added beside "a|X".
    const auto at = std::lower_bound(list.begin(), list.end(), line, less);
    if (at != list.end() && at->compare(line, Qt::CaseInsensitive) == 0)
        return;
    list.insert(at, line);
}

bool HasSafeAddresses(const TBannerElement &banner)
{
    // A banner without a link is shown all the same; a click on it does nothing.
    const QString link = banner.text("LINKTO");
    // An empty or hostless IMAGE fails, so such a banner never reaches the list.
    return IsSafeOutsideUrl(QUrl(banner.text("IMAGE"), QUrl::StrictMode)) &&
           (link.isEmpty() || IsSafeOutsideUrl(QUrl(link, QUrl::StrictMode)));
}

TCurrentBanner ParseBannerEntry(const QString &line)
{
    TCurrentBanner b;
    // "1|a|b|10m|Hi|there" gives Duration "10" and Tooltip "Hi|there"; resize pads a short line
    // with empty fields.
    QStringList fields = line.split(QLatin1Char('|'));
    // Fields after the fourth "|" stay with the tooltip.
    while (fields.size() > 5)
        fields[4] += QLatin1Char('|') + fields.takeAt(5);
    fields.resize(5);
    b.Image = fields[1];
    b.Link = fields[2];
    b.Duration = fields[3];
    if (b.Duration.endsWith(QLatin1Char('m')))
        b.Duration.chop(1);
    b.Tooltip = fields[4];
    return b;
}

int BannerDurationMinutes(const QString &duration)
{
    bool ok = false;
    const int minutes = duration.toInt(&ok);
    // An empty or non-numeric field gives 5; a negative number is returned unchanged.
    return ok ? minutes : 5;
}

QStringList LoadBannerList(const PageFetcher &fetch, const QString &url,
                           const TDemographic &profile)
{
    QStringList list;
    QList<TBannerElement> banners;
    if (!ParseBannerList(fetch(url).toUtf8(), banners))
        return list;
    for (const TBannerElement &b : banners)
        if (HasSafeAddresses(b) && MatchesProfile(b, profile))
            AddBannerEntry(list, BannerEntryLine(b));
    return list;
}

void SetBannerMinute(std::chrono::milliseconds minute) { g_bannerMinuteMs = minute.count(); }
std::chrono::milliseconds BannerMinute()
{
    return std::chrono::milliseconds(g_bannerMinuteMs.load());
}

BannerRotator::BannerRotator(Parts parts) : m_parts(std::move(parts)) {}

BannerRotator::~BannerRotator()
{
    stop();
    // The worker is joined by the registry; it must not outlive this object.
    WaitUntil([this] { return !m_running.load(); });
}

bool BannerRotator::start()
{
    // exchange makes a second start, even a concurrent one, return false without another worker.
    if (m_started.exchange(true))
        return false;
    m_running = true;
    StartWorker([this] {
        SetCurrentWorkerRole(WorkerRole::Other);
        run();
        m_running = false;
        WakeWaiters();
    });
    return true;
}

void BannerRotator::stop()
{
    m_stop = true;
    WakeWaiters();
}

bool BannerRotator::wait(std::chrono::milliseconds duration)
{
    // One sleep for the whole duration: stop() wakes it through WakeWaiters, so nothing needs
    // the thread awake while a banner is shown.
    const auto deadline = std::chrono::steady_clock::now() + duration;
    WaitUntil([&] { return m_stop.load() || std::chrono::steady_clock::now() >= deadline; }, {},
              std::max(duration, std::chrono::milliseconds(1)));
    return !m_stop;
}

void BannerRotator::run()
{
    while (!m_stop) {
        const auto passStart = std::chrono::steady_clock::now();
        const QStringList entries = m_parts.loadList();
        // An empty list ends the worker for good; it is never fetched again.
        if (entries.isEmpty() || m_stop)
            return;
        int failures = 0;
        bool shownThisPass = false;
        for (const QString &line : entries) {
            if (m_stop)
                return;
            const TCurrentBanner banner = ParseBannerEntry(line);
            if (banner.Image.isEmpty())
                continue;
            QImage picture;
            const bool got = m_parts.loadPicture(banner.Image, picture);
            // Published together under m_mutex, so take() never pairs one banner's tooltip with
            // another's picture.
            if (got && picture.width() > 0 && picture.height() > 0) {
                {
                    std::lock_guard lock(m_mutex);
                    m_current = banner;
                    m_picture = picture;
                    m_hasPicture = true;
                }
                ++m_shown;
                shownThisPass = true;
                m_parts.notify();
                // With the default minute, "10" waits 600000 ms; a negative duration is clamped to
                // zero.
                if (!wait(BannerMinute() * std::max(0, BannerDurationMinutes(banner.Duration))))
                    return;
            } else if (++failures >= entries.size()) {
                break;
            }
        }
        // A pass without any picture pauses before the list is fetched again; so does a pass of
        // banners shown for no time at all ("0"), which would otherwise ask the web site for
        // the list again and again without a break.
        if (!shownThisPass && !wait(std::chrono::seconds(1)))
            return;
        // A pass that showed something lasts at least a sixtieth of a minute, 1 s by default.
        const auto shortest = BannerMinute() / 60;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - passStart);
        if (shownThisPass && took < shortest && !wait(shortest - took))
            return;
    }
}

bool BannerRotator::take(QImage &picture, QString &tooltip) const
{
    // Reads under the lock the worker publishes with, so the picture and tooltip come from one
    // banner.
    std::lock_guard lock(m_mutex);
    if (!m_hasPicture)
        return false;
    picture = m_picture;
    tooltip = m_current.Tooltip;
    return true;
}

TCurrentBanner BannerRotator::current() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

}  // namespace parloo
