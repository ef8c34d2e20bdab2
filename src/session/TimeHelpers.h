#pragma once
// Time stamps for requests and message titles, from the system's time-zone rules (TZ, else
// /etc/localtime).
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace parloo {

// The UTC moment of a local wall-clock date and time (the date and time fields of local are
// read as local time, whatever its Qt::TimeSpec). A time skipped when clocks go forward is read
// with the offset after the change; a time that occurs twice when clocks go back is the first
// of the two (still in daylight time).
QDateTime LocalToUtc(const QDateTime &local);

// Current UTC time as milliseconds / whole seconds since 1970-01-01 00:00, decimal text.
QString UnixMillis();
QString UnixSeconds();

// Local time of day of a moment given in milliseconds since 1970-01-01 00:00 UTC, as
// "h:nn am/pm" ("12:05 am", "1:30 pm").
QString MessageTimeText(qint64 millis);

}  // namespace parloo
