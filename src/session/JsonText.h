#pragma once
// Escapes of the service's JavaScript and JSON answers: "\uXXXX" in and out, backslash
// escapes, and JSON strings read in place.
#include <QString>
#include <QStringView>

namespace parloo {

// "\uXXXX" (and "\\uXXXX") decoded; texts of 5 characters or fewer are returned unchanged.
QString UnescapeUnicode(const QString &text);
// UTF-16 units from 256 up written as "\uXXXX" (upper-case hex).
QString EscapeUnicode(const QString &text);
// Backslash escapes other than "\u" resolved (the character after the backslash kept).
QString DropEscapes(const QString &text);

// The escapes of a JSON string's inside decoded as ReadJsonString does (quotes are text here).
QString DecodeJsonEscapes(QStringView text);
// Reads a JSON string whose text starts at `from` (just after its opening quote) up to the
// closing quote that is not escaped, decoding \" \\ \/ \b \f \n \r \t and \uXXXX (an unknown
// escape gives the character after the backslash). The search never goes past `stop` (-1: the
// end of the text). False when the string is not closed there; otherwise `end`, if given, is
// the position just after the closing quote.
bool ReadJsonString(QStringView text, qsizetype from, QString &out, qsizetype *end = nullptr,
                    qsizetype stop = -1);
// The JSON string value after the first `marker` (which ends with the opening quote) at or
// after `pos` and before `stop`; `pos` moves past the closing quote. False when either is missing.
bool JsonStringAfter(QStringView text, qsizetype &pos, QLatin1String marker, QString &out,
                     qsizetype stop = -1);

}  // namespace parloo
