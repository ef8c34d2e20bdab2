/*
 * Table-driven tests check the text helpers used around HTTP answers and requests. PageTextOf
 * normalises line breaks. DecodeAnswerBody chooses a character set from the body and its
 * Content-Type. EncodeForm builds a form body, and EncodeRequestUrl escapes a request URL. Each
 * row compares one input with its exact expected output.
 */
#include "session/AnswerText.h"
#include "session/HttpClient.h"

#include <gtest/gtest.h>

using namespace parloo;

TEST(PageText, LinesEndWithCrLf)
{
    // A lone \r or \n counts as one break, \n\r counts as two, and every line ends up with \r\n. A
    // NUL character ends the text: the text before it keeps its line ending, everything after it
    // is dropped, and a leading NUL leaves nothing.
    const struct {
        QString in;
        QString out;
    } rows[] = {
        {QString(), QString()},
        {QStringLiteral("one line"), QStringLiteral("one line\r\n")},
        {QStringLiteral("a\nb"), QStringLiteral("a\r\nb\r\n")},
        {QStringLiteral("a\rb\r\n"), QStringLiteral("a\r\nb\r\n")},
        {QStringLiteral("a\r\n\r\nb"), QStringLiteral("a\r\n\r\nb\r\n")},
        {QStringLiteral("a\n\rb"), QStringLiteral("a\r\n\r\nb\r\n")},
        {QStringLiteral("ab") + QChar(0) + QStringLiteral("cd\nef"), QStringLiteral("ab\r\n")},
        {QChar(0) + QStringLiteral("x"), QString()},
    };
    for (const auto &r : rows)
        EXPECT_EQ(PageTextOf(r.in), r.out) << r.in.toStdString();
}

TEST(DecodeAnswerBody, CharsetRules)
{
    // A byte order mark wins over everything, including a declared header charset, and is not part
    // of the text. Next comes the header charset, matched in any case and allowed in quotes, then
    // a meta tag. With nothing declared, an ISO-8859-1 label or an unknown name, Windows-1252 is
    // used.
    const struct {
        const char *what;
        QByteArray body;
        QByteArray contentType;
        QString text;
    } rows[] = {
        {"utf-8 declared in the header", "Andr\xC3\xA9", "text/html; charset=utf-8",
         QStringLiteral("Andr\u00E9")},
        {"quoted charset, other case", "Andr\xC3\xA9", "text/html; Charset=\"UTF-8\"",
         QStringLiteral("Andr\u00E9")},
        {"utf-8 in a meta tag",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=utf-8\"/>\xC3\xA9",
         "text/html",
         QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                        "charset=utf-8\"/>\u00E9")},
        {"html5 meta charset", "<meta charset='utf-8'>\xE2\x82\xAC", QByteArray(),
         QStringLiteral("<meta charset='utf-8'>\u20AC")},
        {"nothing declared: Windows-1252", "\x80 caf\xE9 \x93q\x94", QByteArray(),
         QStringLiteral("\u20AC caf\u00E9 \u201Cq\u201D")},
        {"latin-1 label read as Windows-1252", "\x85", "text/plain; charset=ISO-8859-1",
         QStringLiteral("\u2026")},
        {"unknown charset falls back", "caf\xE9", "text/html; charset=no-such-set",
         QStringLiteral("caf\u00E9")},
        {"other charsets by name", "\xF0\xD2\xC9\xD7\xC5\xD4", "text/html; charset=koi8-r",
         QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442")},
        {"utf-8 mark wins over the header", "\xEF\xBB\xBF\xC3\xA9", "text/html; charset=iso-8859-1",
         QStringLiteral("\u00E9")},
        {"utf-16 little-endian mark",
         QByteArray("\xFF\xFE"
                    "A\0\xE9\0",
                    6),
         QByteArray(), QStringLiteral("A\u00E9")},
        {"utf-16 big-endian mark", QByteArray("\xFE\xFF\0A\0\xE9", 6), "text/html; charset=utf-8",
         QStringLiteral("A\u00E9")},
    };
    for (const auto &r : rows)
        EXPECT_EQ(DecodeAnswerBody(r.body, r.contentType), r.text) << r.what;
}

TEST(EncodeForm, OrderAndUtf8)
{
    // The fields cover characters that must be escaped, a non-ASCII letter, an empty value and a
    // bracketed name.
    const FormFieldList fields = {
        {QStringLiteral("msg_text"), QStringLiteral("h\u00E9 & you=1+1")},
        {QStringLiteral("to"), QStringLiteral("100001")},
        {QStringLiteral("post_form_id_source"), QStringLiteral("AsyncRequest")},
        {QStringLiteral("__a"), QStringLiteral("1")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("q[]"), QStringLiteral("\u20AC/~*")}};
    // Field order is kept and text is percent-encoded as UTF-8 with upper-case hex. Spaces become
    // + while &, =, +, /, * and brackets are escaped and ~ is kept. An empty value still gives
    // "empty=", and an empty list gives an empty array.
    EXPECT_EQ(
        EncodeForm(fields),
        QByteArray(
            "msg_text=h%C3%A9+%26+you%3D1%2B1&to=100001&post_form_id_source=AsyncRequest&__a=1"
            "&empty=&q%5B%5D=%E2%82%AC%2F~%2A"));
    EXPECT_EQ(EncodeForm({}), QByteArray());
}

TEST(EncodeRequestUrl, BlanksAndNonAscii)
{
    // Only blanks and non-ASCII characters are escaped. The URL's structure characters and an
    // existing %20 pass through unchanged.
    EXPECT_EQ(EncodeRequestUrl(QStringLiteral("http://0.ch.a.test/x/1/2?seq=3&a=b ")),
              QByteArray("http://0.ch.a.test/x/1/2?seq=3&a=b%20"));
    EXPECT_EQ(EncodeRequestUrl(QStringLiteral("http://h/p\u00E9?q=%20")),
              QByteArray("http://h/p%C3%A9?q=%20"));
}
