#pragma once
// Text forms of the service's answers: JSON strings written the way the service wrote them
// ("/" as "\/", everything outside ASCII as "\uXXXX"), the "for (;;);" wrapper, form bodies.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace parloo::sim {

// The inside of a JSON string literal (no quotes added).
QByteArray jsonEscape(const QString &text);
// "\uXXXX" escapes of every character from 128 up, nothing else changed.
QByteArray asciiEscape(const QString &text);
// HTML text content: &, <, >, " as entities; UTF-8 otherwise.
QByteArray htmlEscape(const QString &text);
// for (;;);{"error":0,"errorSummary":"","errorDescription":"No error.","payload":<payload>,...}
QByteArray ajaxOk(const QByteArray &payloadJson);
QByteArray ajaxError(int code, const QString &summary, const QString &description);
QByteArray notLoggedIn();
// application/x-www-form-urlencoded or a query string, decoded as UTF-8, in order.
QList<QPair<QString, QString>> decodeForm(const QByteArray &body);
// Cookie expiry in the service's form: "Sat, 11-Dec-2010 22:03:02 GMT".
QByteArray cookieDate(qint64 secondsSinceEpoch);

}  // namespace parloo::sim
