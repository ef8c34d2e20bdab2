#pragma once
// The language texts the main window, the dispatcher, the buddy tree and the pop-ups show,
// looked up by their string id in the application's string table.
#include <QImage>
#include <QPixmap>
#include <QString>

namespace parloo {

QString UiText(const char *id);

// Texts that use a line feed followed by a carriage return as their line break, as the string
// table keeps them, made displayable.
QString DisplayLines(const QString &text);

// The text without its leading and trailing blanks and control characters.
QString TrimBlanks(const QString &text);

// The text with its first "%s" replaced by arg (a text without one stays as it is).
QString FormatText(const QString &format, const QString &arg);

// Text from outside (names, status lines, notices) made safe for the places Qt reads as more
// than plain text. A tool tip is rich text when it looks like markup: such a text is escaped
// inside a rich wrapper, so that it shows exactly as it is and loads nothing; any other text
// stays as it is.
QString PlainToolTip(const QString &text);
// A tab's text treats "&" as a shortcut mark: doubled, it shows as itself.
QString PlainTabText(const QString &text);
// A window title hides its "[*]" mark: doubled, it shows as itself.
QString PlainWindowTitle(const QString &text);

// A picture shipped in the icons folder beside the executable (or the installed data folder);
// a null image when it is missing.
QImage AppPicture(const QString &fileName);
// The same picture for the screen, read once and shared by every window that shows it (a null
// pixmap when it is missing). Interface thread only.
QPixmap AppPixmap(const QString &fileName);

}  // namespace parloo
