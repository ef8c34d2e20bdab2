#pragma once
// The banner list of the product's web site, its targeting against the user's profile, and the
// rotator that shows the banners one after the other on a worker of its own.
#include "productweb/ProductSite.h"
#include "settings/Options.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace parloo {

// One banner of the list: the trimmed text of each child element by name (the first of a
// name counts).
struct TBannerElement {
    QHash<QString, QString> texts;
    QString text(const char *name) const { return texts.value(QLatin1String(name)); }
};

// The root's child elements of a banner list. False (and nothing) when the text is not
// well-formed XML or declares entities or notations.
bool ParseBannerList(const QByteArray &xml, QList<TBannerElement> &banners);

// The targeting test: COUNTRY, LANGUAGE, GENDER, AGE, EDUCATION, INCOME in that order; "all"
// passes; otherwise the user's value (lower case, never empty) must occur in the list text.
bool MatchesProfile(const TBannerElement &banner, const TDemographic &profile);

// "RANK|IMAGE|LINKTO|DURATION|TOOLTIP".
QString BannerEntryLine(const TBannerElement &banner);
// Adds a line to a list kept sorted without regard to case; a line equal to one already
// present (without regard to case) is not added again.
void AddBannerEntry(QStringList &list, const QString &line);
// True when the picture and the link may be used: both http or https; an empty link (a banner
// that leads nowhere) is allowed.
bool HasSafeAddresses(const TBannerElement &banner);

// The banner about to be shown.
struct TCurrentBanner {
    QString Image;
    QString Link;
    QString Duration;  // one trailing "m" removed
    QString Tooltip;
};
// Splits an entry line; RANK is skipped; a missing "|" leaves the remaining fields empty.
TCurrentBanner ParseBannerEntry(const QString &line);
// Minutes to show a banner: a decimal number, else 5.
int BannerDurationMinutes(const QString &duration);

// The entries of the banner list at `url` that match the profile, sorted. A list that cannot
// be fetched or read gives no entry.
QStringList LoadBannerList(const PageFetcher &fetch, const QString &url,
                           const TDemographic &profile);

// The length of a banner "minute": one minute, shortened by tests.
void SetBannerMinute(std::chrono::milliseconds minute);
std::chrono::milliseconds BannerMinute();

// The rotator: started at most once a run, on a worker of the registry. It fetches the list,
// shows each matching banner for its minutes (posting BannerReady through `notify`), and
// fetches the list again after the last one; it ends when the list comes back empty or stop()
// is called. Every wait ends at once on stop().
class BannerRotator {
public:
    struct Parts {
        std::function<QStringList()> loadList;
        // Downloads and decodes a picture; true only when this call produced one.
        std::function<bool(const QString &address, QImage &picture)> loadPicture;
        std::function<void()> notify;  // BannerReady
    };
    explicit BannerRotator(Parts parts);
    ~BannerRotator();

    // Starts the worker unless it was started before; false then.
    bool start();
    // Ends every wait at once; the worker returns soon (joined by the worker registry).
    void stop();
    bool started() const { return m_started; }

    // The current picture and tooltip; false when no banner has been shown yet.
    bool take(QImage &picture, QString &tooltip) const;
    TCurrentBanner current() const;
    // How many banners were shown so far.
    int shownCount() const { return m_shown; }

private:
    void run();
    // Waits; false when stopped.
    bool wait(std::chrono::milliseconds duration);

    Parts m_parts;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_shown{0};
    mutable std::mutex m_mutex;
    TCurrentBanner m_current;
    QImage m_picture;
    bool m_hasPicture = false;
};

}  // namespace parloo
