/*
 * Converts between three forms of formatted text, and handles colour values. RichTextToHtml walks
 * a QTextDocument block by block and character by character, writing upper-case B, I, STRIKE and U
 * runs, P or LI paragraphs with an ALIGN attribute, and BR between lines. HtmlToMarkup turns bold
 * and underline tags into asterisks and underscores, and MarkupToHtml turns those marks back into
 * B and U tags while copying other tags as they are. The colour functions read HTML hex values and
 * colour names into a WinColor with red in the lowest byte, take flagged system colours from the
 * application palette, and write #RRGGBB.
 */
#include "conversation/Markup.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <iterator>

namespace parloo {

namespace {

// ---------------------------------------------------------------- RichTextToHtml

struct CharAttributes {
    // The members compared to decide when a run changes. OpenRun writes tags only for the four
    // flags, so a change in colour, face or size alone closes and reopens the same tags.
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool underline = false;
    QColor color;  // invalid when the format sets none
    QString face;
    double size = 0;

    bool operator==(const CharAttributes &) const = default;
};

// Properties the format leaves unset come from the document's default font, so an unformatted
// fragment compares equal to the defaults built by the other overload, whose colour also stays
// invalid. A colour counts only when the format sets a foreground brush. Underline is set by the
// font's flag or by any underline style.
CharAttributes AttributesOf(const QTextCharFormat &format, const QFont &defaultFont)
{
    const QFont font = format.font().resolve(defaultFont);
    CharAttributes a;
    a.bold = font.bold();
    a.italic = font.italic();
    a.strike = font.strikeOut();
    a.underline = font.underline() || format.underlineStyle() != QTextCharFormat::NoUnderline;
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        a.color = format.foreground().color();
    a.face = font.family();
    a.size = font.pointSizeF();
    return a;
}

// The attributes of the run opened at the very start of the output, before any text.
CharAttributes AttributesOf(const QFont &font)
{
    CharAttributes a;
    a.bold = font.bold();
    a.italic = font.italic();
    a.strike = font.strikeOut();
    a.underline = font.underline();
    a.face = font.family();
    a.size = font.pointSizeF();
    return a;
}

// Writes the opener of a run and returns its closers (in reverse order).
QString OpenRun(const CharAttributes &a, QString &out)
{
    // Tags open in the order B, I, STRIKE, U and each closer is prepended, so bold with underline
    // writes "<B><U>" and returns "</U></B>", keeping the nesting balanced.
    QString closers;
    if (a.bold) {
        out += QLatin1String("<B>");
        closers.prepend(QLatin1String("</B>"));
    }
    if (a.italic) {
        out += QLatin1String("<I>");
        closers.prepend(QLatin1String("</I>"));
    }
    if (a.strike) {
        out += QLatin1String("<STRIKE>");
        closers.prepend(QLatin1String("</STRIKE>"));
    }
    if (a.underline) {
        out += QLatin1String("<U>");
        closers.prepend(QLatin1String("</U>"));
    }
    return closers;
}

enum class Align { Left, Right, Center };

// Only the horizontal bits are read, and right wins over centre when both are set.
Align AlignOf(const QTextBlock &block)
{
    const Qt::Alignment h = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignRight)
        return Align::Right;
    if (h & Qt::AlignHCenter)
        return Align::Center;
    return Align::Left;  // left, justified and the default
}

// Carriage return, line feed, vertical tab and the Unicode line and paragraph separators. Each one
// inside a block starts a new output line instead of being copied.
bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0x0B) ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// ---------------------------------------------------------------- replacements

void ReplaceAllNoCase(QString &text, QLatin1StringView find, QLatin1StringView by)
{
    text.replace(find, by, Qt::CaseInsensitive);
}

bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// A field is exactly two hexadecimal digits.
bool IsHexField(const QString &text, qsizetype pos, int *value)
{
    // With "#1A2B3C", the fields at 1, 3 and 5 read 26, 43 and 60. A field that runs past the end
    // or holds a non-hex digit fails and leaves value untouched.
    if (pos + 2 > text.size() || !IsHexDigit(text[pos]) || !IsHexDigit(text[pos + 1]))
        return false;
    *value = text.mid(pos, 2).toInt(nullptr, 16);
    return true;
}

// The 140 HTML colour names with their CSS values; "mediumpurple" is listed twice, as the
// table the formatting code was written against had it.
const NamedColor kColorNames[] = {
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};

// Maps the system colour index taken from a flagged colour's low byte to a palette role. Without a
// QGuiApplication, a default QPalette is used. Unlisted indices fall back to the window colour.
QColor SystemColor(int index)
{
    const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    switch (index) {
    case 5:  // COLOR_WINDOW
        return palette.color(QPalette::Base);
    case 7:  // COLOR_MENUTEXT
    case 8:  // COLOR_WINDOWTEXT
    case 9:  // COLOR_CAPTIONTEXT
        return palette.color(QPalette::WindowText);
    case 13:  // COLOR_HIGHLIGHT
    case 29:  // COLOR_MENUHILIGHT
        return palette.color(QPalette::Highlight);
    case 14:  // COLOR_HIGHLIGHTTEXT
        return palette.color(QPalette::HighlightedText);
    case 15:  // COLOR_BTNFACE
        return palette.color(QPalette::Button);
    case 16:  // COLOR_BTNSHADOW
        return palette.color(QPalette::Dark);
    case 17:  // COLOR_GRAYTEXT
        return palette.color(QPalette::Disabled, QPalette::Text);
    case 18:  // COLOR_BTNTEXT
        return palette.color(QPalette::ButtonText);
    case 20:  // COLOR_BTNHIGHLIGHT
        return palette.color(QPalette::Light);
    case 21:  // COLOR_3DDKSHADOW
        return palette.color(QPalette::Shadow);
    case 22:  // COLOR_3DLIGHT
        return palette.color(QPalette::Midlight);
    case 23:  // COLOR_INFOTEXT
        return palette.color(QPalette::ToolTipText);
    case 24:  // COLOR_INFOBK
        return palette.color(QPalette::ToolTipBase);
    case 26:  // COLOR_HOTLIGHT
        return palette.color(QPalette::Link);
    default:  // desktop, captions, borders, menus, work space
        return palette.color(QPalette::Window);
    }
}

}  // namespace

// The output starts with the default font's run open. The first line adds no paragraph tag when it
// is left-aligned and not a bullet, because previousAlign and previousBullet start as left and
// none. Each paragraph's closer goes out just before the next paragraph's opener.
QString RichTextToHtml(const QTextDocument &input)
{
    const QFont defaultFont = input.defaultFont();
    const CharAttributes defaults = AttributesOf(defaultFont);

    QString out;
    QString charClosers = OpenRun(defaults, out);
    QString paraCloser;  // never written at the end, as the input control's converter did
    CharAttributes previous = defaults;
    Align previousAlign = Align::Left;
    bool previousBullet = false;
    bool firstLine = true;
    bool atLineStart = true;

    // Runs before the first character of every line, and once for a line with no characters. It
    // writes BR between lines. When the alignment or bullet state changes, and for every bullet
    // line, it also closes the open run and paragraph, opens a new P or LI and reopens a run in
    // the line's format, so each bullet line is its own LI.
    auto startLine = [&](const QTextBlock &block, const QTextCharFormat &format) {
        if (!firstLine)
            out += QLatin1String("<BR>");
        firstLine = false;
        atLineStart = false;
        const Align align = AlignOf(block);
        const bool bullet = block.textList() != nullptr;
        if (align != previousAlign || bullet != previousBullet || bullet) {
            out += charClosers;
            out += paraCloser;
            out += bullet ? QLatin1String("<LI ") : QLatin1String("<P ");
            out += align == Align::Right    ? QLatin1String("ALIGN=\"RIGHT\">")
                   : align == Align::Center ? QLatin1String("ALIGN=\"CENTER\">")
                                            : QLatin1String("ALIGN=\"LEFT\">");
            paraCloser = bullet ? QStringLiteral("</LI>") : QStringLiteral("</P>");
            // previous must match what OpenRun has just written, so that the character loop does
            // not reopen the same run.
            previous = AttributesOf(format, defaultFont);
            charClosers = OpenRun(previous, out);
            previousAlign = align;
            previousBullet = bullet;
        }
    };

    for (QTextBlock block = input.begin(); block.isValid(); block = block.next()) {
        atLineStart = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const CharAttributes attrs = AttributesOf(format, defaultFont);
            const QString text = fragment.text();
            // Attributes are the same across a fragment but are compared for each character; a new
            // run opens only where they differ from the last ones written.
            for (QChar c : text) {
                if (atLineStart)
                    startLine(block, format);
                // A break character is never written; it only marks that the next character, or
                // the block's end, starts a line. A block of "a" and a line separator, followed by
                // a block "b", gives "a<BR><BR>b".
                if (IsLineBreak(c)) {
                    atLineStart = true;
                    continue;
                }
                if (!(attrs == previous)) {
                    out += charClosers;
                    charClosers = OpenRun(attrs, out);
                    previous = attrs;
                }
                out += c;
            }
        }
        // An empty paragraph (or one ending in a break) is still a line of its own.
        if (atLineStart)
            startLine(block, block.charFormat());
    }
    out += charClosers;
    return out;
}

// Order matters. Adjacent closing and opening tags of one kind are merged first, then bold is
// moved outside underline at both ends, and only then do the tags become marks. So
// "<B>a</B><B>b</B>" gives " *ab* " and "<U><B>x</B></U>" gives " * _x_ * ". Tags match in any
// case. The three entities are decoded last, so an escaped "&lt;b&gt;" in the text is never taken
// for a tag; other entities stay as they are.
QString HtmlToMarkup(const QString &html)
{
    QString text = html;
    ReplaceAllNoCase(text, QLatin1StringView("</b><b>"), QLatin1StringView(""));
    ReplaceAllNoCase(text, QLatin1StringView("</u><u>"), QLatin1StringView(""));
    ReplaceAllNoCase(text, QLatin1StringView("<u><b>"), QLatin1StringView("<b><u>"));
    ReplaceAllNoCase(text, QLatin1StringView("</b></u>"), QLatin1StringView("</u></b>"));
    ReplaceAllNoCase(text, QLatin1StringView("<b>"), QLatin1StringView(" *"));
    ReplaceAllNoCase(text, QLatin1StringView("</b>"), QLatin1StringView("* "));
    ReplaceAllNoCase(text, QLatin1StringView("<u>"), QLatin1StringView(" _"));
    ReplaceAllNoCase(text, QLatin1StringView("</u>"), QLatin1StringView("_ "));
    text.replace(QLatin1StringView("&lt;"), QLatin1StringView("<"));
    text.replace(QLatin1StringView("&gt;"), QLatin1StringView(">"));
    text.replace(QLatin1StringView("&circ;"), QLatin1StringView("^"));
    return text;
}

// A '*' or '_' outside tags opens a run by writing a place-holder. The next one of the same kind
// closes the run by writing the end tag and replacing the place-holder with the start tag. A run
// still open at the end gets its mark back, so "*hi*" gives "<B>hi</B>" and "2*3" stays "2*3".
// Text inside a tag, attribute values included, is copied untouched.
QString MarkupToHtml(const QString &markup)
{
    static const QLatin1StringView kBoldHolder("<facebookBold>");
    static const QLatin1StringView kUnderlineHolder("<facebookunderline>");

    QString out;
    out.reserve(markup.size() + 16);
    qsizetype boldAt = -1;  // position of the open bold place-holder in out
    qsizetype underlineAt = -1;  // position of the open underline place-holder in out
    bool inTag = false;

    // Replaces the place-holder at pos and moves the other one when it lies behind it.
    auto resolve = [&](qsizetype pos, qsizetype holderLength, QLatin1StringView by,
                       qsizetype &other) {
        out.replace(pos, holderLength, by);
        // A place-holder and the tag that replaces it differ in length, so a position recorded
        // after pos moves by the difference, while an earlier one stays put.
        if (other > pos)
            other += by.size() - holderLength;
    };

    for (qsizetype i = 0; i < markup.size(); ++i) {
        const QChar c = markup[i];
        if (inTag) {
            out += c;
            if (c == QLatin1Char('>'))
                inTag = false;
            continue;
        }
        if (c == QLatin1Char('<') && i + 1 < markup.size()) {
            // As an HTML parser sees it: "<" opens a tag only before a letter, "/" or "!".
            const QChar n = markup[i + 1];
            // A '<' before a digit, a blank or another sign stays text, so in "a <3 *b*" the '<'
            // is kept and the marks after it still count.
            if ((n.unicode() < 128 && n.isLetter()) || n == QLatin1Char('/') ||
                n == QLatin1Char('!')) {
                inTag = true;
                out += c;
                continue;
            }
        }
        if (c == QLatin1Char('*')) {
            if (boldAt < 0) {
                boldAt = out.size();
                out += kBoldHolder;
            } else {
                out += QLatin1String("</B>");
                resolve(boldAt, kBoldHolder.size(), QLatin1StringView("<B>"), underlineAt);
                boldAt = -1;
            }
        } else if (c == QLatin1Char('_')) {
            if (underlineAt < 0) {
                underlineAt = out.size();
                out += kUnderlineHolder;
            } else {
                out += QLatin1String("</U>");
                resolve(underlineAt, kUnderlineHolder.size(), QLatin1StringView("<U>"), boldAt);
                underlineAt = -1;
            }
        } else {
            out += c;
        }
    }
    // Bold is resolved first, adjusting the underline position. The underline place-holder is
    // resolved after it, with nothing left to adjust.
    if (boldAt >= 0)
        resolve(boldAt, kBoldHolder.size(), QLatin1StringView("*"), underlineAt);
    if (underlineAt >= 0) {
        qsizetype none = -1;
        resolve(underlineAt, kUnderlineHolder.size(), QLatin1StringView("_"), none);
    }
    // Merges runs that touch: "*a**b*" first gives "<B>a</B><B>b</B>" and then "<B>ab</B>".
    ReplaceAllNoCase(out, QLatin1StringView("</b><b>"), QLatin1StringView(""));
    ReplaceAllNoCase(out, QLatin1StringView("</u><u>"), QLatin1StringView(""));
    return out;
}

// count may be null. The count includes the repeated entry, so it is the number of rows, not of
// distinct names.
const NamedColor *ColorNameTable(int *count)
{
    if (count)
        *count = int(std::size(kColorNames));
    return kColorNames;
}

// Six hex digits, with or without '#', are read in RGB order and packed with red lowest, so
// "#FF8000" gives 0x0080FF. Otherwise the lower-cased text is looked up among the names, whose
// 0xRRGGBB values are byte-swapped the same way, so "Coral" (0xFF7F50) gives 0x507FFF. Text that
// matches neither gives 0.
WinColor HtmlColorToColor(const QString &text)
{
    const qsizetype start = text.startsWith(QLatin1Char('#')) ? 1 : 0;
    int r = 0, g = 0, b = 0;
    if (IsHexField(text, start, &r) && IsHexField(text, start + 2, &g) &&
        IsHexField(text, start + 4, &b))
        return r + 256 * g + 65536 * b;
    const QByteArray name = text.toLower().toLatin1();
    for (const NamedColor &entry : kColorNames) {
        if (name == entry.name) {
            const uint32_t v = entry.rgb;
            return WinColor(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
        }
    }
    return 0;
}

WinColor ColorToRgb(WinColor color)
{
    // A colour with every bit of kSystemColorFlag set holds a system colour index in its low byte
    // and is read from the palette. Any other value keeps its low three bytes and drops the top
    // one.
    if ((color & kSystemColorFlag) == kSystemColorFlag) {
        const QColor c = SystemColor(color & 0xFF);
        return c.red() | (c.green() << 8) | (c.blue() << 16);
    }
    return color & 0x00FFFFFF;
}

QString ColorToHtml(WinColor color)
{
    // Red is in the lowest byte, so it is written first: 0x0080FF becomes "#FF8000", and the hex
    // digits come out upper case.
    const WinColor rgb = ColorToRgb(color);
    return QStringLiteral("#%1%2%3")
        .arg(rgb & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((rgb >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((rgb >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

}  // namespace parloo
