/*
 * Checks the markup conversions in both directions. HtmlToMarkup turns bold and underline tags
 * into star and underscore toggles padded with blanks, and it decodes a few entities. MarkupToHtml
 * pairs the toggles back into tags and leaves characters inside tags alone. RichTextToHtml walks a
 * QTextDocument into the same tag dialect. The table cases run through value-parameterised suites.
 * The colour tests pin down three things: the integer colour layout with red in the low byte, the
 * desktop-role colours read from the application palette, and the sorted named-colour table
 * checked against Qt's CSS names.
 */
#include "conversation/Markup.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

#include "PrintQString.h"

#include <cstring>

using namespace parloo;

namespace {

// One table row: the input and the exact string the conversion must return, both read as UTF-8.
struct TextCase {
    const char *input;
    const char *expected;
};

// gtest uses this to name a failing parameter; only the input is printed, so the case can be found
// by what went in.
void PrintTo(const TextCase &c, std::ostream *os) { *os << '"' << c.input << '"'; }

class HtmlToMarkupTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(HtmlToMarkupTable, Converts)
{
    EXPECT_EQ(HtmlToMarkup(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

// Adjacent <B> runs merge, so "<B>a</B><B>b</B>" gives one " *ab* ", and nested tags give nested
// toggles, " * _x_ * ". Tags match in either case ("<b>x</B>"). &lt;, &gt; and &circ; are decoded,
// while &amp; and upper-case &LT; stay as written. <BR>, <I> and <STRIKE> pass through untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlToMarkupTable,
    ::testing::Values(TextCase{"<B>a</B><B>b</B>", " *ab* "},
                      TextCase{"<U><B>x</B></U>", " * _x_ * "}, TextCase{"a &lt;b&gt;", "a <b>"},
                      TextCase{"a &amp; b", "a &amp; b"}, TextCase{"&circ;_&circ;", "^_^"},
                      TextCase{"first<BR><B>second</B>", "first<BR> *second* "},
                      TextCase{"<b>x</B> <u>y</U>", " *x*   _y_ "},
                      TextCase{"<I>i</I><STRIKE>s</STRIKE>", "<I>i</I><STRIKE>s</STRIKE>"},
                      TextCase{"&LT;", "&LT;"}));

class MarkupToHtmlTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(MarkupToHtmlTable, Converts)
{
    EXPECT_EQ(MarkupToHtml(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

// A toggle only counts when a partner closes it: "*a* and *b" keeps the lone star, and
// "snake_case" stays text. "**" closes and reopens, so "*a**b*" gives one <B>ab</B>. Crossed
// toggles give crossed tags, "<B>a <U>b</B> c</U>", with no repair, and a star left without a
// partner inside an underline stays a star.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupToHtmlTable,
    ::testing::Values(TextCase{"*a* and *b", "<B>a</B> and *b"},
                      TextCase{"snake_case", "snake_case"},
                      TextCase{"_a_ _b_", "<U>a</U> <U>b</U>"}, TextCase{"*a**b*", "<B>ab</B>"},
                      TextCase{"*a _b* c_", "<B>a <U>b</B> c</U>"},
                      TextCase{"_a *b_ c", "<U>a *b</U> c"}, TextCase{"*", "*"}, TextCase{"", ""},
                      // Toggle characters inside tags belong to the tag.
                      TextCase{"<img src=\"file:///opt/my_app*x/ref1.png\"></img>*b*",
                               "<img src=\"file:///opt/my_app*x/ref1.png\"></img><B>b</B>"},
                      TextCase{"_<prev>a</prev>_", "<U><prev>a</prev></U>"},
                      // A "<" that opens no tag is text.
                      TextCase{"1 < 2 *and* 3", "1 < 2 <B>and</B> 3"}));

// The block break becomes <BR> and bold becomes <B>; feeding the result through HtmlToMarkup links
// the two conversions.
TEST(RichTextToHtml, PlainAndStyledLines)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("first"));
    cursor.insertBlock();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("second"), bold);
    const QString html = RichTextToHtml(doc);
    EXPECT_EQ(html, QStringLiteral("first<BR><B>second</B>"));
    EXPECT_EQ(HtmlToMarkup(html), QStringLiteral("first<BR> *second* "));
}

// With all four styles set, the tags open in the order B, I, STRIKE, U and close in reverse. The
// text "a<&" is written with no entity escaping, and the unstyled tail gets no tags.
TEST(RichTextToHtml, RunsNestInFixedOrderAndTextIsNotEscaped)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat all;
    all.setFontWeight(QFont::Bold);
    all.setFontItalic(true);
    all.setFontStrikeOut(true);
    all.setFontUnderline(true);
    cursor.insertText(QStringLiteral("a<&"), all);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    cursor.insertText(QStringLiteral("u"), underline);
    cursor.insertText(QStringLiteral(" plain"), QTextCharFormat());
    EXPECT_EQ(RichTextToHtml(doc),
              QStringLiteral("<B><I><STRIKE><U>a<&</U></STRIKE></I></B><U>u</U> plain"));
}

// A change of colour alone still starts a new fragment, so each fragment gets its own <B> pair
// rather than one joined run.
TEST(RichTextToHtml, ColourChangeInsideBoldReopensTheRun)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("ab"), bold);
    bold.setForeground(QColor(Qt::red));
    cursor.insertText(QStringLiteral("cd"), bold);
    EXPECT_EQ(RichTextToHtml(doc), QStringLiteral("<B>ab</B><B>cd</B>"));
}

// The first, default block opens no <P>. The centred block opens <P ALIGN="CENTER">, and the next
// block closes it and opens <P ALIGN="LEFT">. The empty block is a bare <BR>, and so is the line
// separator inside "a", "b". The list item becomes <LI ALIGN="LEFT">, and the last block gets no
// trailing <BR>.
TEST(RichTextToHtml, AlignmentBulletsAndEmptyLines)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("left"));
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(centre);
    cursor.insertText(QStringLiteral("mid"));
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b"));
    cursor.insertList(QTextListFormat::ListDisc);
    cursor.insertText(QStringLiteral("dot"));
    EXPECT_EQ(RichTextToHtml(doc),
              QStringLiteral("left<BR><P ALIGN=\"CENTER\">mid<BR></P><P ALIGN=\"LEFT\"><BR>a<BR>b"
                             "<BR></P><LI ALIGN=\"LEFT\">dot"));
}

// Text to parse and the WinColor it must give; 0 is what the cases expect for text that does not
// parse.
struct ColorCase {
    const char *text;
    WinColor color;
};

class HtmlColorTable : public ::testing::TestWithParam<ColorCase> {};

TEST_P(HtmlColorTable, Converts)
{
    EXPECT_EQ(HtmlColorToColor(QString::fromUtf8(GetParam().text)), GetParam().color)
        << GetParam().text;
}

// The # is optional and the hex digits may be in either case. "#FF9900" gives 0x0099FF because red
// sits in the low byte and blue in the third, as "#0000FF" giving 0xFF0000 confirms. Names match
// in any case. An unknown name, empty text, four digits or non-hex digits all give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlColorTable,
    ::testing::Values(ColorCase{"#FF9900", 0x0099FF}, ColorCase{"FF9900", 0x0099FF},
                      ColorCase{"#ff9900", 0x0099FF}, ColorCase{"Orange", 0x00A5FF},
                      ColorCase{"MediumPurple", 0xDB7093}, ColorCase{"nocolour", 0},
                      ColorCase{"", 0}, ColorCase{"#FF99", 0}, ColorCase{"#-1-1-1", 0},
                      ColorCase{"#0000FF", 0xFF0000}));

TEST(ColorToHtml, FormatsRedGreenBlueInUpperCase)
{
    // 128 is 0x000080, red 0x80 in the low byte, hence "#800000"; 16711680 is 0xFF0000, all blue.
    EXPECT_EQ(ColorToHtml(128), QStringLiteral("#800000"));
    EXPECT_EQ(ColorToHtml(16711680), QStringLiteral("#0000FF"));
    EXPECT_EQ(ColorToHtml(0x00A5FF), QStringLiteral("#FFA500"));
    EXPECT_EQ(ColorToHtml(0), QStringLiteral("#000000"));
}

// A system colour is the desktop's colour of its role: a palette with a colour of its own for
// every role shows which role each one reads.
TEST(ColorToHtml, SystemColourGivesItsCurrentValue)
{
    // setPalette changes the palette for the whole process, so the old one is saved here and put
    // back at the end.
    const QPalette before = QGuiApplication::palette();
    QPalette p;
    // Every role gets a distinct colour, so reading the wrong role shows up as a wrong value.
    const std::pair<QPalette::ColorRole, const char *> roles[] = {
        {QPalette::Base, "#010203"},          {QPalette::WindowText, "#040506"},
        {QPalette::Highlight, "#070809"},     {QPalette::HighlightedText, "#0A0B0C"},
        {QPalette::Button, "#0D0E0F"},        {QPalette::Dark, "#101112"},
        {QPalette::ButtonText, "#131415"},    {QPalette::Light, "#161718"},
        {QPalette::Shadow, "#191A1B"},        {QPalette::Midlight, "#1C1D1E"},
        {QPalette::ToolTipText, "#1F2021"},   {QPalette::ToolTipBase, "#222324"},
        {QPalette::Link, "#252627"},          {QPalette::Window, "#28292A"},
        {QPalette::Text, "#2B2C2D"},
    };
    for (const auto &[role, colour] : roles)
        p.setColor(role, QColor(QLatin1String(colour)));
    // The disabled Text colour gets its own value; only index 17 expects it, so that index reads
    // the disabled group.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x2E, 0x2F, 0x30));
    QGuiApplication::setPalette(p);
    // The index of the desktop colour (the low byte) and the colour it gives.
    const std::pair<int, const char *> rows[] = {
        {5, "#010203"},  {7, "#040506"},  {8, "#040506"},  {9, "#040506"},  {13, "#070809"},
        {29, "#070809"}, {14, "#0A0B0C"}, {15, "#0D0E0F"}, {16, "#101112"}, {17, "#2E2F30"},
        {18, "#131415"}, {20, "#161718"}, {21, "#191A1B"}, {22, "#1C1D1E"}, {23, "#1F2021"},
        {24, "#222324"}, {26, "#252627"}, {0, "#28292A"},  {1, "#28292A"},  {4, "#28292A"},
    };
    // The index goes in the low byte with 0xFF in the high byte, e.g. 5 becomes 0xFF000005, which
    // ColorToHtml resolves through the palette set above.
    for (const auto &[index, colour] : rows)
        EXPECT_EQ(ColorToHtml(int32_t(0xFF000000u | uint32_t(index))), QLatin1String(colour))
            << index;
    // The named constants resolve too: clWindowText gives the WindowText colour and clWindow gives
    // the Base colour.
    EXPECT_EQ(ColorToHtml(clWindowText), QStringLiteral("#040506"));
    EXPECT_EQ(ColorToHtml(clWindow), QStringLiteral("#010203"));
    QGuiApplication::setPalette(before);
}

TEST(ColorNameTable, HoldsTheHtmlNamesWithTheirCssValues)
{
    int count = 0;
    const NamedColor *table = ColorNameTable(&count);
    // The table must hold exactly 141 entries, from "aliceblue" to "yellowgreen".
    ASSERT_EQ(count, 141);
    EXPECT_STREQ(table[0].name, "aliceblue");
    EXPECT_STREQ(table[count - 1].name, "yellowgreen");
    int purples = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // Neighbours must not decrease under strcmp, so the table is sorted in byte order,
            // with equal names allowed.
            EXPECT_LE(std::strcmp(table[i - 1].name, table[i].name), 0) << table[i].name;
        }
        // "mediumpurple" must occur exactly twice.
        purples += std::strcmp(table[i].name, "mediumpurple") == 0;
        const QColor css = QColor::fromString(QLatin1String(table[i].name));
        ASSERT_TRUE(css.isValid()) << table[i].name;
        // QRgb masked to 24 bits is 0xRRGGBB, so the table's rgb field holds red in its high byte,
        // unlike WinColor.
        EXPECT_EQ(css.rgb() & 0xFFFFFF, table[i].rgb) << table[i].name;
    }
    EXPECT_EQ(purples, 2);
}

}  // namespace
