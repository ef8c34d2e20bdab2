#pragma once
// The three forms of chat text and the conversions between them:
//  - rich text in the conversation input (a QTextDocument),
//  - the service's markup: '*word*' bold, '_word_' underlined (what is sent and received),
//  - HTML with <B> and <U> (what the display and the chat log show).
// Plus the two colour helpers of the formatting buttons and the log writer.
#include <QString>
#include <cstdint>

class QTextDocument;

namespace parloo {

// Rich-text input -> HTML: <B>, <I>, <STRIKE>, <U> runs, <BR> between lines, paragraph and
// bullet openers for aligned or bulleted paragraphs. Characters are written as typed (no
// escaping); the display side escapes them.
QString RichTextToHtml(const QTextDocument &input);

// HTML as made by RichTextToHtml -> the service's markup (' *bold* ', ' _underlined_ ').
QString HtmlToMarkup(const QString &html);

// The service's markup -> HTML. Toggle characters inside tags ('<img src="/a_b/c.png">') are
// left alone, so markup never reaches into an address.
QString MarkupToHtml(const QString &markup);

// Windows colour value (red in the low byte, 0x00BBGGRR).
using WinColor = int32_t;

// System colours carry 0xFF in the high byte and a GetSysColor index in the low byte.
inline constexpr WinColor kSystemColorFlag = int32_t(0xFF000000u);
inline constexpr WinColor clWindowText = int32_t(0xFF000008u);
inline constexpr WinColor clWindow = int32_t(0xFF000005u);
inline constexpr WinColor clBtnFace = int32_t(0xFF00000Fu);

// "#RRGGBB", "RRGGBB" or a colour name -> colour value; unknown names give 0 (black).
WinColor HtmlColorToColor(const QString &text);

// Colour value (system colours resolved to their current value) -> "#RRGGBB", upper case.
QString ColorToHtml(WinColor color);

// The current 0x00BBGGRR value of a colour value; system colours come from the application's
// palette (or Qt's default palette when there is no application).
WinColor ColorToRgb(WinColor color);

struct NamedColor {
    const char *name;  // lower case
    uint32_t rgb;  // 0xRRGGBB
};
// The 141 entries of the colour-name table, alphabetical ("mediumpurple" appears twice).
const NamedColor *ColorNameTable(int *count);

}  // namespace parloo
