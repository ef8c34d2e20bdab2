// Time helpers under fixed time zones, around the changes to and from daylight time.
#include "session/TimeHelpers.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace parloo;

namespace {

// Runs a test under the time zone named by TZ and puts the previous setting back afterwards.
class TimeZoneScope {
public:
    // The earlier TZ value is saved, with an empty optional meaning TZ was unset. tzset makes the
    // C library reread TZ at once.
    explicit TimeZoneScope(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = std::string(old);
        setenv("TZ", zone, 1);
        tzset();
    }
    // The saved value is restored, or TZ is removed if it was unset, so later tests see the
    // original zone again.
    ~TimeZoneScope()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

// A wall-clock reading. Carried in a UTC QDateTime, since a local QDateTime cannot hold a
// reading that the clocks skip.
QDateTime wall(int y, int mo, int d, int h, int mi)
{
    // The UTC tag only carries the fields. LocalToUtc reads them as a local wall reading in the TZ
    // zone.
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

// The result is converted to UTC first and shown to the minute, which is the precision every case
// uses.
QString utcText(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

struct LocalCase {
    const char *zone;
    int y, mo, d, h, mi;
    const char *utc;
};

TEST(LocalToUtc, AroundDaylightChanges)
{
    // Both skipped and repeated readings resolve to the daylight offset. New York 02:30 on the
    // spring-change day plus 4 hours gives 06:30. Repeated 01:30 in the autumn plus 4 hours gives
    // 05:30, the first occurrence. Sydney shows the same rules with the seasons swapped: 02:30
    // minus 11 hours lands at 15:30 on the previous day.
    const LocalCase cases[] = {
        {"America/New_York", 2010, 1, 15, 12, 0, "2010-01-15 17:00"},
        {"America/New_York", 2010, 7, 1, 12, 0, "2010-07-01 16:00"},
        {"America/New_York", 2010, 3, 14, 1, 30, "2010-03-14 06:30"},
        {"America/New_York", 2010, 3, 14, 2, 30, "2010-03-14 06:30"},  // skipped: daylight offset
        {"America/New_York", 2010, 3, 14, 3, 30, "2010-03-14 07:30"},
        {"America/New_York", 2010, 11, 7, 0, 59, "2010-11-07 04:59"},
        {"America/New_York", 2010, 11, 7, 1, 30, "2010-11-07 05:30"},  // repeated: the first one
        {"America/New_York", 2010, 11, 7, 2, 30, "2010-11-07 07:30"},
        {"America/New_York", 2010, 12, 31, 23, 30, "2011-01-01 04:30"},
        {"Europe/Paris", 2010, 3, 28, 1, 59, "2010-03-28 00:59"},
        {"Europe/Paris", 2010, 3, 28, 2, 30, "2010-03-28 00:30"},
        {"Europe/Paris", 2010, 3, 28, 3, 0, "2010-03-28 01:00"},
        {"Europe/Paris", 2010, 10, 31, 2, 30, "2010-10-31 00:30"},
        {"Europe/Paris", 2010, 10, 31, 3, 30, "2010-10-31 02:30"},
        {"Europe/Paris", 2010, 8, 1, 0, 0, "2010-07-31 22:00"},
        {"Australia/Sydney", 2010, 4, 4, 2, 30,
         "2010-04-03 15:30"},  // southern autumn: repeated hour
        {"Australia/Sydney", 2010, 10, 3, 2, 30,
         "2010-10-02 15:30"},  // southern spring: skipped hour
        {"Australia/Sydney", 2010, 7, 1, 10, 0, "2010-07-01 00:00"},
        {"UTC", 2010, 3, 14, 2, 30, "2010-03-14 02:30"},
    };
    for (const auto &c : cases) {
        // Constructing the scope inside the loop puts TZ back at the end of each row, before the
        // next zone is set.
        TimeZoneScope zone(c.zone);
        // This stops the row if the zone name was not taken up, since every later value would then
        // belong to another zone.
        ASSERT_EQ(QTimeZone::systemTimeZoneId().toStdString(), c.zone);
        const QDateTime utc = LocalToUtc(wall(c.y, c.mo, c.d, c.h, c.mi));
        EXPECT_EQ(utc.timeSpec(), Qt::UTC) << c.zone;
        EXPECT_EQ(utcText(utc).toStdString(), c.utc)
            << c.zone << " " << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi;
    }
}

// Paris winter is UTC+1, so a local 09:15 gives 08:15 UTC.
TEST(LocalToUtc, AcceptsLocalDateTimes)
{
    TimeZoneScope zone("Europe/Paris");
    EXPECT_EQ(utcText(LocalToUtc(QDateTime(QDate(2010, 1, 10), QTime(9, 15)))).toStdString(),
              "2010-01-10 08:15");
}

struct TimeTextCase {
    const char *zone;
    const char *utc;  // ISO date-time in UTC
    const char *text;
};

TEST(MessageTimeText, LocalTwelveHourClock)
{
    // The hour has no leading zero, hour 0 is shown as 12, and seconds are dropped, so 16:30:59
    // UTC becomes "12:30 pm" in New York summer time. Both passes through a repeated hour show the
    // same text. The epoch falls on the evening before in New York.
    const TimeTextCase cases[] = {
        {"America/New_York", "1970-01-01T00:00:00Z", "7:00 pm"},
        {"America/New_York", "2010-07-01T04:05:00Z", "12:05 am"},
        {"America/New_York", "2010-07-01T16:30:59Z", "12:30 pm"},
        {"America/New_York", "2010-01-15T14:09:00Z", "9:09 am"},
        {"America/New_York", "2010-01-15T03:00:00Z", "10:00 pm"},
        {"America/New_York", "2010-11-07T05:30:00Z", "1:30 am"},  // before clocks go back
        {"America/New_York", "2010-11-07T06:30:00Z", "1:30 am"},  // after
        {"Europe/Paris", "2010-10-31T00:30:00Z", "2:30 am"},
        {"Europe/Paris", "2010-10-31T01:30:00Z", "2:30 am"},
        {"Europe/Paris", "2010-06-01T11:00:00Z", "1:00 pm"},
    };
    for (const auto &c : cases) {
        TimeZoneScope zone(c.zone);
        const qint64 ms = QDateTime::fromString(c.utc, Qt::ISODate).toMSecsSinceEpoch();
        EXPECT_EQ(MessageTimeText(ms).toStdString(), c.text) << c.zone << " " << c.utc;
    }
}

TEST(UnixTime, CurrentUtcAsDecimalText)
{
    TimeZoneScope zone("America/New_York");
    // Bracketing the calls with two clock readings bounds the results. The seconds are checked
    // against the bounds divided by 1000 with truncation.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString millis = UnixMillis();
    const QString seconds = UnixSeconds();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    bool ok = false;
    const qint64 ms = millis.toLongLong(&ok);
    ASSERT_TRUE(ok) << millis.toStdString();
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, after);
    const qint64 sec = seconds.toLongLong(&ok);
    ASSERT_TRUE(ok) << seconds.toStdString();
    EXPECT_GE(sec, before / 1000);
    EXPECT_LE(sec, after / 1000);
    // Round-tripping through QString::number shows the text is canonical digits, with no leading
    // zeros, sign or spaces.
    EXPECT_EQ(millis, QString::number(ms));  // plain digits, no sign or padding
}

}  // namespace
