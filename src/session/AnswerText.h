#pragma once
// Turning answer bodies into text: the character set the answer declares (Content-Type, else a
// meta charset near the top of the body) decides, a byte-order mark overrides it, and an answer
// that declares nothing is read as Windows-1252. Page text then has every line ended by CR LF.
#include <QByteArray>
#include <QString>

namespace parloo {

// The charset named by a Content-Type header value ("text/html; charset=UTF-8" -> "UTF-8").
QByteArray CharsetFromContentType(const QByteArray &contentType);
// The charset of a <meta charset=...> or <meta http-equiv ... content="...charset=..."> in the
// first kilobytes of an HTML body; empty when none.
QByteArray CharsetFromMeta(const QByteArray &body);
// Body bytes to text by the rules above.
QString DecodeAnswerBody(const QByteArray &body, const QByteArray &contentType);
QString DecodeWindows1252(const QByteArray &bytes);
// Cut at the first NUL, split at CR, LF or CR LF, every line followed by CR LF.
QString PageTextOf(const QString &decoded);

}  // namespace parloo
