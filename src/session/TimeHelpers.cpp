#include "session/TimeHelpers.h"

#include <QTimeZone>

namespace parloo {

namespace {

constexpr qint64 kDayMs = 24 * 3600 * 1000LL;

qint64 offsetMsAt(const QTimeZone &zone, qint64 utcMs)
{
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc())) * 1000LL;
}

}  // namespace

QDateTime LocalToUtc(const QDateTime &local)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // The wall-clock reading as if it were UTC; the answer is wall - offset for the offset in
    // force at the answer itself.
    const qint64 wall = QDateTime(local.date(), local.time(), QTimeZone::utc()).toMSecsSinceEpoch();
    const qint64 before = offsetMsAt(zone, wall - kDayMs);
    const qint64 after = offsetMsAt(zone, wall + kDayMs);
    qint64 offset;
    if (before == after) {
        offset = offsetMsAt(zone, wall - before);
    } else {
        // Near a change of offset. When the earlier offset fits it wins: in the repeated hour
        // both fit and the first moment is meant. When it does not, the later one applies,
        // also in the skipped hour where neither fits.
        offset = offsetMsAt(zone, wall - before) == before ? before : after;
    }
    return QDateTime::fromMSecsSinceEpoch(wall - offset, Qt::UTC);
}

QString UnixMillis() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

QString UnixSeconds() { return QString::number(QDateTime::currentMSecsSinceEpoch() / 1000); }

QString MessageTimeText(qint64 millis)
{
    // Local time through the C library's zone, read once: a QTimeZone made for each message
    // costs more than the rest of its title.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
    const QTime t = local.time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour12)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QLatin1StringView("am") : QLatin1StringView("pm"));
}

}  // namespace parloo
