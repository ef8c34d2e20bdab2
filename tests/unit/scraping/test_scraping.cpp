// Tables of cases for the text helpers that read the service's pages.
#include "session/Scraping.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace parloo;

namespace {

// Readable failure output for QString comparisons.
std::string s(const QString &q) { return q.toStdString(); }

// A text, a marker and n, with the piece expected after the n-th occurrence.
struct PieceCase {
    const char *text;
    const char *marker;
    int n;
    const char *expected;
};

// PieceAfter returns the text between the n-th and the next occurrence of the marker, or to the
// end; n of 0 or past the last occurrence gives empty. In "xaaay", "aa" is found once at 1, so
// piece 1 is "ay".
TEST(PieceAfter, Table)
{
    const PieceCase cases[] = {
        {"a*ICED*b*ICED*c", "*ICED*", 1, "b"},
        {"a*ICED*b*ICED*c", "*ICED*", 2, "c"},
        {"a*ICED*b*ICED*c", "*ICED*", 3, ""},
        {"a*ICED*b*ICED*c", "*ICED*", 0, ""},
        {"a*ICED*b", "*iced*", 1, ""},  // case counts
        {"abc", "", 1, ""},  // empty marker never occurs
        {"xaaay", "aa", 1, "ay"},  // occurrences do not overlap
        {"k=1;k=2;", "k=", 2, "2;"},
        {"", ",", 1, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(PieceAfter(c.text, c.marker, c.n)), c.expected)
            << c.text << " / " << c.marker << " / " << c.n;
}

// The marker is matched without case, but the piece keeps the case of the input.
TEST(PieceAfterNoCase, FindsWithoutCaseKeepsInputCase)
{
    const QString text = "x<FORM a>Y<form b>z";
    EXPECT_EQ(s(PieceAfterNoCase(text, "<form", 1)), " a>Y");
    EXPECT_EQ(s(PieceAfterNoCase(text, "<Form", 2)), " b>z");
    EXPECT_EQ(s(PieceAfterNoCase(text, "<form", 3)), "");
}

TEST(PieceCount, Table)
{
    // The count is the number of occurrences plus one: "aaaa" holds "aa" twice without overlap,
    // giving 3; an empty marker gives 1.
    EXPECT_EQ(PieceCount("a,b,c", ","), 3);
    EXPECT_EQ(PieceCount("abc", ","), 1);
    EXPECT_EQ(PieceCount("", ","), 1);
    EXPECT_EQ(PieceCount("aaaa", "aa"), 3);
    EXPECT_EQ(PieceCount("abc", ""), 1);
}

// An input, an argument (nullptr where a test does not use it) and the expected result.
struct Pair {
    const char *input;
    const char *arg;
    const char *expected;
};

// The name is matched without case and must be whole, so "data-name" is not "name". Values may be
// double, single or backslash-escaped quoted, or bare up to a blank or ">". Blanks, tabs and line
// breaks around "=" are allowed. A bare attribute such as "selected" gives empty.
TEST(TagAttribute, Table)
{
    const Pair cases[] = {
        {"<input type=\"hidden\" name=\"lsd\" value=\"abc\">", "name", "lsd"},
        {"<input type=\"hidden\" name=\"lsd\" value=\"abc\">", "VALUE", "abc"},
        {"<INPUT TYPE=\"hidden\" NAME=\"lsd\">", "name", "lsd"},
        {"<a href='x y' title=\"t\">", "href", "x y"},
        {"<input value=abc>", "value", "abc"},
        {"<input value=abc name=n>", "name", "n"},
        {"<input value=\\\"a b\\\" name=\\\"n\\\">", "value", "a b"},
        {"<input\tname=\n\"x\"\r>", "name", "x"},
        {"<a href = \"u\" >", "href", "u"},
        {"<option selected value=\"2\">", "value", "2"},
        {"<option selected value=\"2\">", "selected", ""},
        {"<input value=\"a>b\" name=n>", "value", "a>b"},
        {"<input value=\"it's\" name=n>", "value", "it's"},
        {"<input value=\"\" name=n>", "value", ""},
        {"<input name=\"x\">", "value", ""},
        {"<input data-name=\"y\" name=\"x\">", "name", "x"},
        {"", "name", ""},
        {"type=\"text\" name=\"q\"", "name", "q"},  // no "<" needed
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(TagAttribute(c.input, c.arg)), c.expected) << c.input << " / " << c.arg;
}

TEST(ResolveUrl, Table)
{
    const Pair cases[] = {
        // link, base, result
        {"?x=1", "http://h.com/p/q.php?y=2", "http://h.com/p/q.php?x=1"},
        {"?x=1", "http://h.com/p/q.php", "http://h.com/p/q.php?x=1"},
        {"a.php", "http://h.com/p/q.php", "http://h.com/p/a.php"},
        {"./a.php", "http://h.com/p/", "http://h.com/p/a.php"},
        {"/a#top", "http://WWW.H.COM:8080/x/y", "http://www.h.com/a"},
        {"q.php", "http://h.com/dir/page.php?x=/y/z", "http://h.com/dir/q.php"},
        {"x.php", "https://Host:8443", "https://Host:8443/x.php"},  // only http hosts are folded
        {"x.php", "h.com/p/q", "http://h.com/p/x.php"},
        {"https://login.h.com/login.php?a=1&amp;b=2#f", "http://h.com/",
         "https://login.h.com/login.php?a=1&b=2"},
        {"/p?a=1&AMP;b=2", "http://h.com/", "http://h.com/p?a=1&b=2"},
        {"  /p  ", "  http://h.com/x  ", "http://h.com/p"},
        {"   ", "http://h.com/", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(ResolveUrl(c.input, c.arg)), c.expected) << c.input << " against " << c.arg;
}

TEST(DecodeEntities, Table)
{
    // Only decimal references ending in ";" are decoded. Hex, signed, empty and out-of-range ones
    // stay as they are. Two surrogate references join into one character. A "\x" with two hex
    // digits is decoded after references. A lone "&" or "&#" at the end is kept.
    const struct {
        const char16_t *input;
        const char16_t *expected;
    } cases[] = {
        {u"&amp;lt;b&amp;gt;", u"<b>"},  // "&amp;" goes first, then "&lt;"
        {u"a &lt;b&gt; c", u"a <b> c"},
        {u"&QUOT;a&Nbsp;b&AMP;c", u"\"a b&c"},
        {u"&amp;quot; &amp;nbsp;", u"&quot; &nbsp;"},  // quote and blank were done before "&amp;"
        {u"&amp;amp;", u"&amp;"},
        {u"&amp;amp;lt;", u"&amp;lt;"},
        {u"&#x41;", u"&#x41;"},
        {u"&#65;", u"A"},
        {u"J&#233;r&#244;me &#233;", u"J\u00e9r\u00f4me \u00e9"},
        {u"&#65 and &#66;", u"&#65 and B"},
        {u"&#; &#-1; &#1a;", u"&#; &#-1; &#1a;"},
        {u"&#99999999999999999999;", u"&#99999999999999999999;"},
        {u"&#128512;", u"\U0001F600"},
        {u"&#55357;&#56832;", u"\U0001F600"},  // a pair written as two references
        {u"&amp;#65;", u"A"},  // "&amp;" is decoded before references
        {u"&#38;#65;", u"&#65;"},  // a decoded "&" is not decoded again
        {u"\\x41\\x4g\\x", u"A\\x4g\\x"},
        {u"&#92;x41", u"A"},  // references are decoded before "\x"
        {u"\\x5cx41", u"\\x41"},
        {u"tail &", u"tail &"},
        {u"tail &#", u"tail &#"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeEntities(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected))
            << s(QString::fromUtf16(c.input));
}

// The result runs from after "<form" (any case) of the first form holding the marker up to its
// "</form>", without the closing tag. A form without a closing tag runs to the end of the page.
TEST(FindForm, PicksFirstFormWithMarkerWithoutClosingTag)
{
    const QString page = "<html><form id=\"search\" action=\"/s\"><input name=\"q\"></form>"
                         "<FORM id=\"login\" action=\"/l\"><input name=\"lsd\"></FORM><p>lsd</p>"
                         "<form id=\"other\"><input name=\"lsd\"></form></html>";
    EXPECT_EQ(s(FindForm(page, "name=\"lsd\"")),
              " id=\"login\" action=\"/l\"><input name=\"lsd\">");
    EXPECT_EQ(s(FindForm(page, "name=\"q\"")), " id=\"search\" action=\"/s\"><input name=\"q\">");
    EXPECT_EQ(s(FindForm(page, "nowhere")), "");
    // Text after a form's end counts only when the form has no closing tag.
    EXPECT_EQ(s(FindForm(page, "<p>lsd")), "");
    EXPECT_EQ(s(FindForm("<form a><b>c", "<b>")), " a><b>c");
    // No form at all gives empty even for an empty marker.
    EXPECT_EQ(s(FindForm("no forms", "")), "");
}

class FormFieldsTest : public ::testing::Test {
protected:
    // Starts from an empty list, so each result holds only what FormFields added.
    QStringList fields(const QString &form)
    {
        QStringList list;
        FormFields(form, list);
        return list;
    }
};

// Entries join type, name and value with the separator. Only the first of a name is kept. Buttons
// and unchecked boxes are dropped, a checked box without a value gets "on", and a textarea gives
// an empty type and value, ignoring both its content and its value attribute.
TEST_F(FormFieldsTest, KeepsFirstOfEachNameAndDropsButtonsAndUncheckedBoxes)
{
    const QString form = "<input type=\"hidden\" name=\"lsd\" value=\"abc\">"
                         "<input type=\"hidden\" name=\"lsd\" value=\"second\">"
                         "<input type=\"BUTTON\" name=\"b\" value=\"x\">"
                         "<input type=\"checkbox\" name=\"off\" value=\"1\">"
                         "<input type=\"checkbox\" name=\"on1\" CHECKED>"
                         "<input type=\"checkbox\" name=\"on2\" value=\"7\" checked=\"checked\">"
                         "<textarea name=\"t\" value=\"ignored\">content</textarea>"
                         "<input name=\"plain\" value=\"p\">";
    EXPECT_EQ(fields(form), (QStringList{
                                "hidden*ICED*lsd*ICED*abc",
                                "checkbox*ICED*on1*ICED*on",
                                "checkbox*ICED*on2*ICED*7",
                                "*ICED*t*ICED*",
                                "*ICED*plain*ICED*p",
                            }));
}

TEST_F(FormFieldsTest, SelectGivesSelectedOptionOrFirst)
{
    const QString form =
        "<select name=\"a\"><option value=\"1\">one</option><option value=\"2\" "
        "SELECTED>two</option>"
        "<option value=\"3\">three</option></select>"
        "<SELECT name=\"b\"><option value=\"x\">x</option><option value=\"y\">y</option></SELECT >"
        "<select name=\"c\"></select>";
    // A select gives the option marked selected (any case), else the first one, else an empty
    // value; its type is empty.
    EXPECT_EQ(fields(form), (QStringList{"*ICED*a*ICED*2", "*ICED*b*ICED*x", "*ICED*c*ICED*"}));
}

TEST_F(FormFieldsTest, TagsAreNormalisedBeforeMatching)
{
    const QString form = "<INPUT\ntype=\"hidden\"\tname=\"n\" value=\"v\">"
                         "<input>"  // no attributes: not a field
                         "<inputx name=\"z\">"
                         "<Input type=text name=u value=\"A B\">";
    // The tag name matches without case across line breaks and tabs. "<input>" without attributes
    // and "<inputx" are not fields.
    EXPECT_EQ(fields(form), (QStringList{"hidden*ICED*n*ICED*v", "text*ICED*u*ICED*A B"}));
}

TEST_F(FormFieldsTest, ValuesAreNotEntityDecodedAndListIsAppendedTo)
{
    // The list is appended to. "lsd" is already present, so the new one is skipped, and "&amp;"
    // stays as written.
    QStringList list{"hidden*ICED*lsd*ICED*old"};
    FormFields("<input type=\"hidden\" name=\"lsd\" value=\"new\">"
               "<input type=\"hidden\" name=\"q\" value=\"a&amp;b\">",
               list);
    EXPECT_EQ(list, (QStringList{"hidden*ICED*lsd*ICED*old", "hidden*ICED*q*ICED*a&amp;b"}));
    EXPECT_EQ(s(PieceAfter(list[1], "*ICED*", 1)), "q");
    EXPECT_EQ(s(PieceAfter(list[1], "*ICED*", 2)), "a&amp;b");
}

TEST(ReadForm, ResolvesAndDecodesActionAndReplacesList)
{
    QStringList list{"stale*ICED*x*ICED*y"};
    const QString form = " method=\"post\" action=\"login.php?a=1&amp;b=x&lt;y\" id=\"f\">"
                         "<input type=\"hidden\" name=\"lsd\" value=\"abc\"></form>";
    // The action is resolved against the base page and then entity-decoded, and the list is
    // replaced rather than appended to.
    EXPECT_EQ(s(ReadForm(form, "http://WWW.h.com/dir/index.php", list)),
              "http://www.h.com/dir/login.php?a=1&b=x<y");
    EXPECT_EQ(list, QStringList{"hidden*ICED*lsd*ICED*abc"});

    // With no action and an empty base the result is empty.
    EXPECT_EQ(s(ReadForm(" method=\"post\"><input name=\"a\" value=\"1\">", "", list)), "");
    EXPECT_EQ(list, QStringList{"*ICED*a*ICED*1"});
}

TEST(UnescapeUnicode, Table)
{
    const struct {
        const char16_t *input;
        const char16_t *expected;
    } cases[] = {
        {u"\\u00e9t\\u00e9", u"\u00e9t\u00e9"},
        {u"\\u00E9", u"\u00e9"},  // 6 characters: decoded
        {u"\\u00e", u"\\u00e"},  // 5 characters: unchanged
        {u"\\u0041", u"A"},
        {u"a\\user b", u"a\\user b"},
        {u"a\\\\u00e9b", u"a\u00e9b"},  // backslash, backslash, u: 7 consumed
        {u"\\ud83d\\ude00!", u"\U0001F600!"},
        {u"xx\\u12", u"xx\\u12"},
        {u"abcde\\", u"abcde\\"},
        {u"abc\\u00e9", u"abc\u00e9"},  // escape at the very end
        {u"\\u00e9\\u00e", u"\u00e9\\u00e"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UnescapeUnicode(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected))
            << s(QString::fromUtf16(c.input));
}

TEST(EscapeUnicode, EscapesFrom256UpAndRoundTrips)
{
    const QString text = QString::fromUtf16(u"a\u00e9\u00ff\u0100\u20ac\U0001F600");
    const QString escaped = EscapeUnicode(text);
    EXPECT_EQ(escaped, QString::fromUtf16(u"a\u00e9\u00ff\\u0100\\u20AC\\uD83D\\uDE00"));
    EXPECT_EQ(UnescapeUnicode(escaped), text);
    EXPECT_EQ(s(EscapeUnicode("")), "");
}

TEST(DropEscapes, Table)
{
    const Pair cases[] = {
        {"a\\\"b", nullptr, "a\"b"},
        {"c:\\\\dir", nullptr, "c:\\dir"},
        {"http:\\/\\/x\\/", nullptr, "http://x/"},
        {"\\u00e9 \\n", nullptr, "\\u00e9 n"},
        {"end\\", nullptr, "end"},
        {"\\\\u0041", nullptr, "\\u0041"},
        {"", nullptr, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(DropEscapes(c.input)), c.expected) << c.input;
}

TEST(FirstWord, Table)
{
    // The text before the first blank; no blank or a leading blank gives empty.
    EXPECT_EQ(s(FirstWord("John Smith")), "John");
    EXPECT_EQ(s(FirstWord("John")), "");
    EXPECT_EQ(s(FirstWord(" x")), "");
    EXPECT_EQ(s(FirstWord("")), "");
}

TEST(ExtractHost, Table)
{
    // The value of the first "host" string member; null, empty, unterminated or absent give empty.
    const Pair cases[] = {
        {"for (;;);{\"t\":\"refresh\",\"host\":\"channel05\",\"port\":80}", nullptr, "channel05"},
        {"{\"host\": \"x\", \"host\":\"y\"}", nullptr, "x"},
        {"{\"host\":\"\"}", nullptr, ""},
        {"{\"host\":null}", nullptr, ""},
        {"{\"host\":\"unterminated", nullptr, ""},
        {"{\"t\":\"continue\"}", nullptr, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(ExtractHost(c.input)), c.expected) << c.input;
}

TEST(HandheldLink, FoundOrZero)
{
    // The href of the alternate link marked handheld, with "&amp;" decoded; without one the result
    // is "0".
    EXPECT_EQ(
        s(HandheldLink(
            "<link rel=\"alternate\" media=\"handheld\" href=\"http://m.h.com/?a=1&amp;b=2\" />")),
        "http://m.h.com/?a=1&b=2");
    EXPECT_EQ(s(HandheldLink("<link rel=\"alternate\" href=\"http://m.h.com/\" />")), "0");
    EXPECT_EQ(s(HandheldLink("")), "0");
}

TEST(ExtractChannelPage, BuildsFrameAddress)
{
    const QString page =
        "x;channelManager.iframeLoad(\"\\/iframe\\/11?r=1\", \"channel05\", \"p_1\");";
    EXPECT_EQ(s(ExtractChannelPage(page)), "http://0.channel05.facebook.com/iframe/11?r=1");
    EXPECT_EQ(s(ExtractChannelPage(page, "localhost:4321")),
              "http://0.channel05.localhost:4321/iframe/11?r=1");
    EXPECT_EQ(s(ExtractChannelPage("channelManager.iframeLoad(\"/i\", \"channel05\")")), "");
    EXPECT_EQ(s(ExtractChannelPage("channelManager.iframeLoad(\"/i\")")), "");
    EXPECT_EQ(s(ExtractChannelPage("nothing")), "");
}

TEST(ExtractPhotosPicture, ReadsPlainAndEscapedMarkers)
{
    const QString plain = "<div id=\"top_bar_pic\"><img class=\"UIProfileImage "
                          "UIProfileImage_LARGE img\" src=\"http://p.h.com/a_n.jpg\" /></div>";
    // The same picture markup inside a JSON string, with escaped quotes and slashes.
    const QString escaped = "\"html\":\"<div id=\\\"top_bar_pic\\\"><img class=\\\"UIProfileImage "
                            "UIProfileImage_LARGE img\\\" "
                            "src=\\\"http:\\/\\/p.h.com\\/b_n.jpg\\\" \\/>\"";
    // Fails the test if called: none of these pages may lead to a fetch.
    const PageFetcher noFetch = [](const QString &) -> QString {
        ADD_FAILURE() << "no fetch expected";
        return {};
    };
    EXPECT_EQ(s(ExtractPhotosPicture(plain, noFetch)), "http://p.h.com/a_n.jpg");
    EXPECT_EQ(s(ExtractPhotosPicture(escaped, noFetch)), "http://p.h.com/b_n.jpg");
    // When both forms are present, the escaped one is read first.
    EXPECT_EQ(s(ExtractPhotosPicture(escaped + plain, noFetch)),
              "http://p.h.com/b_n.jpg");  // escaped first
    EXPECT_EQ(s(ExtractPhotosPicture("<html>no picture</html>", noFetch)), "");
}

TEST(ExtractPhotosPicture, FollowsScriptRedirectToWebAddressesOnly)
{
    const QString target = "<div id=\"top_bar_pic\"><img class=\"UIProfileImage "
                           "UIProfileImage_LARGE img\" src=\"http://p.h.com/c.jpg\">";
    QStringList fetched;
    const PageFetcher fetch = [&](const QString &url) {
        fetched << url;
        return target;
    };
    const QString redirect = "<script>x</script><script>window.location.replace(\"http:\\/\\/"
                             "www.h.com\\/profile.php?v=photos\");</script>";
    // The redirect target is unescaped, fetched once, and its picture returned.
    EXPECT_EQ(s(ExtractPhotosPicture(redirect, fetch)), "http://p.h.com/c.jpg");
    EXPECT_EQ(fetched, QStringList{"http://www.h.com/profile.php?v=photos"});

    fetched.clear();
    const QString local =
        "</script><script>window.location.replace(\"file:\\/\\/\\/etc\\/passwd\");";
    // With a file address the result is empty and nothing is fetched, even though the picture
    // markup follows on the same page.
    EXPECT_EQ(s(ExtractPhotosPicture(local + target, fetch)), "");
    EXPECT_TRUE(fetched.isEmpty());
}

}  // namespace

namespace {

struct JsonStringCase {
    const char *text;  // the opening quote already read: the string starts at 0
    bool closed;
    const char16_t *expected;
    qsizetype end;  // position after the closing quote
};

// Reading starts at the given position and ends at the first unescaped quote, decoding escapes;
// end is the index after that quote. Unknown escapes give the character itself. Reading fails when
// there is no quote, when the only quote is escaped, or when the text ends in a backslash.
TEST(ReadJsonString, ReadsToTheUnescapedQuoteAndDecodes)
{
    const JsonStringCase cases[] = {
        {R"(plain",x)", true, u"plain", 6},
        {R"(she said \"yes\", then left","time":1)", true, u"she said \"yes\", then left", 28},
        {R"(<b>Eve<\/b>")", true, u"<b>Eve</b>", 12},
        {R"(a\\",b)", true, u"a\\", 4},  // an escaped backslash does not escape the quote
        {R"(a\\\"b")", true, u"a\\\"b", 7},
        {R"(line\nnext\ttab\r")", true, u"line\nnext\ttab\r", 18},
        {R"(\u00e9t\u00E9")", true, u"\u00e9t\u00e9", 14},
        {R"(\ud83d\ude00")", true, u"\U0001F600", 13},
        {R"(\b\f")", true, u"\b\f", 5},
        {R"(\x41")", true, u"x41", 5},  // unknown escape: the character itself
        {R"(\u12")", true, u"u12", 5},  // short "\u": the letter u and the rest
        {R"(")", true, u"", 1},
        {R"(no end)", false, u"", 0},
        {R"(ends in \")", false, u"", 0},
        {R"(ends in \)", false, u"", 0},
    };
    for (const auto &c : cases) {
        // Output and end are preset to show any write, but are checked only for closed rows.
        QString out = QStringLiteral("stale");
        qsizetype end = -1;
        const bool closed = ReadJsonString(QString::fromUtf8(c.text), 0, out, &end);
        EXPECT_EQ(closed, c.closed) << c.text;
        if (!c.closed)
            continue;
        EXPECT_EQ(out, QString::fromUtf16(c.expected)) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
}

TEST(ReadJsonString, StopsAtTheBound)
{
    const QString text = QStringLiteral(R"("first","second")");
    QString out;
    qsizetype end = -1;
    // Bounded before the first closing quote: not closed, even though one follows later.
    EXPECT_FALSE(ReadJsonString(text, 1, out, &end, 4));
    // Position 9 is just after the opening quote of "second"; end becomes 16, the text size.
    EXPECT_TRUE(ReadJsonString(text, 9, out, &end));
    EXPECT_EQ(out, QStringLiteral("second"));
    EXPECT_EQ(end, text.size());
}

}  // namespace

// A name is one line of at most kMaxNameLength characters wherever it shows (tab, title, log
// line); the cut never leaves half a character or half an escape behind.
TEST(CapName, OneLineAndCutWhole)
{
    // The pair after kMaxNameLength - 1 letters would straddle the cap, so it is dropped whole.
    // The 6-character escape after kMaxNameLength - 4 letters would end two past the cap and is
    // dropped too. After kMaxNameLength - 6 letters the escape ends exactly at the cap and is
    // kept.
    const QString a255 = QString(kMaxNameLength - 1, u'a');
    const QString a252 = QString(kMaxNameLength - 4, u'a');
    const struct {
        const char *what;
        QString name;
        QString expected;
    } rows[] = {
        {"short", QStringLiteral("Ann \u00c9"), QStringLiteral("Ann \u00c9")},
        {"line breaks and controls", QStringLiteral("Ann\rSignedOut\nB\r\nC\tD\u2028E\x1b"),
         QStringLiteral("Ann SignedOut B  C D E ")},
        {"exactly the cap", QString(kMaxNameLength, u'a'), QString(kMaxNameLength, u'a')},
        {"megabytes", QString(4 * 1024 * 1024, u'a'), QString(kMaxNameLength, u'a')},
        {"surrogate pair across the cap", a255 + QStringLiteral("\U0001F600b"), a255},
        {"escape across the cap", a252 + QStringLiteral("\\u00e9b"), a252},
        {"escape before the cap", a252.left(kMaxNameLength - 6) + QStringLiteral("\\u00e9bb"),
         a252.left(kMaxNameLength - 6) + QStringLiteral("\\u00e9")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const QString got = CapName(r.name);
        EXPECT_LE(got.size(), kMaxNameLength);
        // CR, LF, tab, U+2028 and ESC each become one blank, so CR LF gives two blanks.
        EXPECT_EQ(got, r.expected);
    }
}
