// The banner list: parse, targeting against the profile for every field, the entry lines and
// their order, the duration rules, and the rotator's passes with shortened minutes.
#include "productweb/Banners.h"
#include "session/WorkerRegistry.h"

#include <QHash>
#include <gtest/gtest.h>

#include "support/ThreadWakeups.h"
#include "unit/conversation/PrintQString.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace parloo;
using namespace std::chrono_literals;

namespace {

// Every targeting field starts as "all" and then only the given ones are overridden, so each case
// varies just the field it tests.
TBannerElement Banner(std::initializer_list<std::pair<const char *, const char *>> texts)
{
    TBannerElement b;
    for (const char *name : {"COUNTRY", "LANGUAGE", "GENDER", "AGE", "EDUCATION", "INCOME"})
        b.texts.insert(QLatin1String(name), QStringLiteral("all"));
    for (const auto &t : texts)
        b.texts.insert(QLatin1String(t.first), QString::fromUtf8(t.second));
    return b;
}

// A fixed profile whose values the lists in the tables below are written to match or miss.
TDemographic Profile()
{
    TDemographic p;
    p.Country = QStringLiteral("United States");
    p.Language = QStringLiteral("English");
    p.Gender = QStringLiteral("Male");
    p.Age = QStringLiteral("<18");
    p.Education = QStringLiteral("High School");
    p.Income = QStringLiteral("Under $25,000");
    return p;
}

// "all" passes in any case and with blanks around it. Other lists are comma-separated and compared
// without regard to case, "&lt;" in a list stands for "<", and an empty list matches nothing.
TEST(MatchesProfile, EveryFieldAndAll)
{
    const struct {
        const char *name;
        const char *element;
        const char *list;
        bool matches;
    } rows[] = {
        {"all passes", "COUNTRY", "all", true},
        {"ALL with blanks passes", "COUNTRY", "  ALL ", true},
        {"country listed", "COUNTRY", "germany,united states", true},
        {"country not listed", "COUNTRY", "germany,france", false},
        {"language listed, any case", "LANGUAGE", "Deutsch,ENGLISH", true},
        {"language not listed", "LANGUAGE", "deutsch", false},
        {"gender male", "GENDER", "male", true},
        {"gender female only: not male", "GENDER", "female", false},
        {"gender both", "GENDER", "male,female", true},
        {"age with an escaped less-than", "AGE", "&lt;18,18-24", true},
        {"age listed", "AGE", "<18", true},
        {"age not listed", "AGE", "25-34", false},
        {"education listed", "EDUCATION", "high school,graduate", true},
        {"education not listed", "EDUCATION", "graduate", false},
        {"income listed", "INCOME", "under $25,000", true},
        {"income not listed", "INCOME", "$100,000 or more", false},
        {"empty list", "INCOME", "", false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(MatchesProfile(Banner({{r.element, r.list}}), Profile()), r.matches) << r.name;
}

TEST(MatchesProfile, EmptyUserValuesNeverPassAndFemaleIsNotMale)
{
    TDemographic noGender = Profile();
    noGender.Gender.clear();
    // A user with no gender fails even a list naming both, but an "all" field still passes.
    EXPECT_FALSE(MatchesProfile(Banner({{"GENDER", "male,female"}}), noGender));
    EXPECT_TRUE(MatchesProfile(Banner({}), noGender));
    TDemographic female = Profile();
    female.Gender = QStringLiteral("Female");
    EXPECT_TRUE(MatchesProfile(Banner({{"GENDER", "female"}}), female));
    EXPECT_TRUE(MatchesProfile(Banner({{"GENDER", "male,female"}}), female));
    // "female" contains "male", yet a male-only list fails a female user, so each list item must
    // match the whole user value.
    EXPECT_FALSE(MatchesProfile(Banner({{"GENDER", "male"}}), female));
    // English interface, any country.
    TDemographic elsewhere = Profile();
    elsewhere.Country = QStringLiteral("Japan");
    // Language targeting does not depend on the country: an English user in another country still
    // passes.
    EXPECT_TRUE(MatchesProfile(Banner({{"LANGUAGE", "english,deutsch"}}), elsewhere));
    // A missing targeting element does not pass.
    TBannerElement missing = Banner({});
    missing.texts.remove(QStringLiteral("INCOME"));
    // Targeting needs all six fields; with one removed the banner fails even though the rest say
    // "all".
    EXPECT_FALSE(MatchesProfile(missing, Profile()));
}

// An entry is rank|image|link|duration|tooltip. One trailing "m" is cut from the duration, so "mm"
// becomes "m". A duration that is not a number, like "x", "m" or an empty one, counts as 5
// minutes. Bars after the fourth stay in the tooltip, as "a|b" shows, and missing fields are
// empty.
TEST(BannerEntries, ParseAndDurations)
{
    const struct {
        const char *line, *image, *link, *duration, *tooltip;
        int minutes;
    } rows[] = {
        {"1|http://a/b.png|http://l|5m|Tip", "http://a/b.png", "http://l", "5", "Tip", 5},
        {"1|http://a/b.png|http://l|10m|Tip", "http://a/b.png", "http://l", "10", "Tip", 10},
        {"1|i|l|10|t", "i", "l", "10", "t", 10},
        {"1|i|l|x|t", "i", "l", "x", "t", 5},
        {"1|i|l|mm|t", "i", "l", "m", "t", 5},
        {"1|i|l||t", "i", "l", "", "t", 5},
        {"1|i|l|2m|a|b", "i", "l", "2", "a|b", 2},
        {"1|i", "i", "", "", "", 5},
        {"only", "", "", "", "", 5},
    };
    for (const auto &r : rows) {
        const TCurrentBanner b = ParseBannerEntry(QString::fromUtf8(r.line));
        EXPECT_EQ(b.Image, QString::fromUtf8(r.image)) << r.line;
        EXPECT_EQ(b.Link, QString::fromUtf8(r.link)) << r.line;
        EXPECT_EQ(b.Duration, QString::fromUtf8(r.duration)) << r.line;
        EXPECT_EQ(b.Tooltip, QString::fromUtf8(r.tooltip)) << r.line;
        EXPECT_EQ(BannerDurationMinutes(b.Duration), r.minutes) << r.line;
    }
}

// The list stays sorted as text, so "10|" comes before "2|". An entry equal to one already there,
// even in another case, is not added, and the spelling added first is kept.
TEST(BannerEntries, SortedAsTextWithoutDuplicates)
{
    QStringList list;
    for (const char *line : {"2|http://b|l|1|t", "10|http://z|l|1|t", "2|http://a|l|1|t",
                             "2|HTTP://A|l|1|t", "10|http://z|l|1|t"})
        AddBannerEntry(list, QString::fromUtf8(line));
    EXPECT_EQ(list,
              (QStringList{QStringLiteral("10|http://z|l|1|t"), QStringLiteral("2|http://a|l|1|t"),
                           QStringLiteral("2|http://b|l|1|t")}));
}

QString BannerXml(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\"?><BANNERS>") + body + QStringLiteral("</BANNERS>");
}

// The image address has blanks around it, which the loader must trim, since the expected entries
// have none. The rank is also the tooltip's number, and every banner lasts one minute.
QString Item(const char *rank, const char *image, const char *link, const char *gender = "all")
{
    return QStringLiteral("<B><IMAGE> %1 </IMAGE><LINKTO>%2</LINKTO><DURATION>1m</DURATION>"
                          "<TOOLTIP>Tip %3</TOOLTIP><RANK>%3</RANK><COUNTRY>all</COUNTRY>"
                          "<LANGUAGE>all</LANGUAGE><GENDER>%4</GENDER><AGE>all</AGE>"
                          "<EDUCATION>all</EDUCATION><INCOME>all</INCOME></B>")
        .arg(QString::fromUtf8(image), QString::fromUtf8(link), QString::fromUtf8(rank),
             QString::fromUtf8(gender));
}

// Rank 3 targets women and misses the male profile, rank 4's picture is a local file, and rank 5's
// link is a script rather than a web address. The rest appear in text order, 10 then 2 then 6.
TEST(BannerList, MatchingSafeBannersInOrder)
{
    const QString xml = BannerXml(
        Item("2", "http://p/b.gif", "http://l/2") + Item("10", "http://p/a.jpg", "https://l/10") +
        Item("3", "http://p/c.png", "http://l/3", "female") +
        Item("4", "file:///etc/passwd.png", "http://l/4") +
        Item("5", "http://p/e.png", "javascript:alert(1)") + Item("6", "http://p/f.png", ""));
    // The fetcher ignores the address it is given and returns the list text, so no network is
    // used.
    const QStringList list =
        LoadBannerList([&](const QString &) { return xml; },
                       QStringLiteral("http://x/banner/settings.xml"), Profile());
    // The banner without a link (6) is shown; one whose link is not a web address (5) is not.
    EXPECT_EQ(list, (QStringList{QStringLiteral("10|http://p/a.jpg|https://l/10|1m|Tip 10"),
                                 QStringLiteral("2|http://p/b.gif|http://l/2|1m|Tip 2"),
                                 QStringLiteral("6|http://p/f.png||1m|Tip 6")}));
}

// An empty reply, text that is not XML, a list cut short by three characters, and one declaring an
// entity all give an empty list.
TEST(BannerList, BrokenOrEntityDeclaringListsGiveNothing)
{
    const QString good = Item("1", "http://p/a.jpg", "http://l/1");
    const QString rows[] = {
        QString(),
        QStringLiteral("not xml at all"),
        BannerXml(good).chopped(3),
        QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE BANNERS [<!ENTITY e \"x\">]>"
                       "<BANNERS>") +
            good + QStringLiteral("</BANNERS>"),
    };
    for (const QString &xml : rows)
        EXPECT_TRUE(
            LoadBannerList([&](const QString &) { return xml; }, QString(), Profile()).isEmpty())
            << xml.toStdString();
}

// The rotator with a banner "minute" of a few milliseconds.
class Rotator : public ::testing::Test {
protected:
    // With the banner minute at 20 ms, a "1m" banner stays up only 20 ms, so passes run quickly.
    void SetUp() override { SetBannerMinute(20ms); }
    void TearDown() override
    {
        // The minute is restored and every worker is joined before the fixture's members go away,
        // since the callbacks still use them.
        SetBannerMinute(60000ms);
        JoinAllWorkers();
    }

    std::mutex mutex;
    std::condition_variable cv;
    QStringList shown;
    int lists = 0;

    // Waits at most five seconds for the count of shown banners to reach the given number,
    // returning false if it does not.
    bool waitShown(int count)
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 5s, [&] { return shown.size() >= count; });
    }

    // A list of one banner, "A", shown for ten minutes; `loaded` runs as its picture is read.
    BannerRotator::Parts oneLongBanner(std::function<void()> loaded = {})
    {
        // The ten-minute duration keeps the rotator waiting on this one banner long after it is
        // first shown.
        return BannerRotator::Parts{
            [] { return QStringList{QStringLiteral("1|http://p/a.png|http://l/a|10m|A")}; },
            [loaded](const QString &, QImage &picture) {
                if (loaded)
                    loaded();
                picture = QImage(2, 2, QImage::Format_RGB32);
                return true;
            },
            [this] {
                std::lock_guard lock(mutex);
                shown << QStringLiteral("A");
                cv.notify_all();
            }};
    }
};

// Of four entries, B's picture fails to load and C has no picture, so each pass shows only A and
// D. D's duration "x" counts as five banner minutes. Each pass ends with the list fetched again.
TEST_F(Rotator, ShowsEachPictureInTurnAndFetchesTheListAgain)
{
    BannerRotator *self = nullptr;
    auto rotator = std::make_unique<BannerRotator>(BannerRotator::Parts{
        [&] {
            std::lock_guard lock(mutex);
            ++lists;
            return QStringList{QStringLiteral("1|http://p/a.png|http://l/a|1m|A"),
                               QStringLiteral("2|http://p/broken.png|http://l/b|1m|B"),
                               QStringLiteral("3||http://l/c|1m|C"),
                               QStringLiteral("4|http://p/d.png|http://l/d|x|D")};
        },
        [](const QString &address, QImage &picture) {
            if (address.contains(QLatin1String("broken")))
                return false;
            picture = QImage(4, 3, QImage::Format_RGB32);
            return true;
        },
        [&] {
            // What the dispatcher does on BannerReady.
            QImage picture;
            QString tip;
            // take hands over the picture and tooltip loaded for the banner, and current() gives
            // the banner being shown.
            ASSERT_TRUE(self->take(picture, tip));
            EXPECT_EQ(picture.size(), QSize(4, 3));
            std::lock_guard lock(mutex);
            shown << tip + QLatin1Char(' ') + self->current().Link;
            cv.notify_all();
        }});
    // self is set before start, so the show callback never sees a null pointer.
    self = rotator.get();
    EXPECT_TRUE(rotator->start());
    // A second start while the first run is going returns false.
    EXPECT_FALSE(rotator->start());  // once a run
    ASSERT_TRUE(waitShown(4));
    rotator->stop();
    rotator.reset();
    std::lock_guard lock(mutex);
    EXPECT_EQ(shown.mid(0, 4),
              (QStringList{QStringLiteral("A http://l/a"), QStringLiteral("D http://l/d"),
                           QStringLiteral("A http://l/a"), QStringLiteral("D http://l/d")}));
    EXPECT_GE(lists, 2);
}

// With an empty list the worker ends by itself without showing anything. A ten-minute banner at a
// real one-minute minute must then end well within five seconds of stop, so stop cuts the wait
// short.
TEST_F(Rotator, EndsWhenTheListIsEmptyAndStopsALongWaitAtOnce)
{
    BannerRotator empty(BannerRotator::Parts{
        [] { return QStringList(); }, [](const QString &, QImage &) { return false; }, [] {}});
    empty.start();
    WaitUntil([] { return !AnyWorkerRunning(); });
    EXPECT_EQ(empty.shownCount(), 0);

    SetBannerMinute(60000ms);
    BannerRotator slow(oneLongBanner());
    slow.start();
    ASSERT_TRUE(waitShown(1));
    const auto before = std::chrono::steady_clock::now();
    slow.stop();
    WaitUntil([] { return !AnyWorkerRunning(); });
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

TEST_F(Rotator, SleepsThroughTheTimeABannerIsShown)
{
    SetBannerMinute(60000ms);
    std::atomic<pid_t> worker{0};
    // The picture loader runs on the rotator's thread, so recording the thread id there names the
    // thread to watch.
    BannerRotator rotator(oneLongBanner([&] { worker = test::CurrentThreadId(); }));
    rotator.start();
    ASSERT_TRUE(waitShown(1));
    // The banner stays for ten minutes; the thread that shows it has no reason to wake before.
    const long wakeups = test::WakeupsWhileWatched(worker, 2s);
    EXPECT_GE(wakeups, 0);
    EXPECT_LE(wakeups, 1);
    rotator.stop();
    WaitUntil([] { return !AnyWorkerRunning(); });
}

// Every picture fails, so a pass shows nothing; the rotator must wait and then fetch the list
// again rather than stop or spin. The duration "1" has no "m" and is read as a plain number.
TEST_F(Rotator, APassWithoutPicturesPausesThenFetchesAgain)
{
    std::atomic<int> fetched{0};
    BannerRotator none(BannerRotator::Parts{
        [&] {
            ++fetched;
            return QStringList{QStringLiteral("1|http://p/broken.jpg|http://l/a|1|A")};
        },
        [](const QString &, QImage &) { return false; }, [] {}});
    none.start();
    // A second fetch shows the rotator came back after the empty pass.
    WaitUntil([&] { return fetched.load() >= 2; });
    none.stop();
    WaitUntil([] { return !AnyWorkerRunning(); });
    EXPECT_EQ(none.shownCount(), 0);
}

}  // namespace
