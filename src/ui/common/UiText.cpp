/*
 * Turns string-table texts and outside text into what Qt widgets show without surprises, and loads
 * the icon pictures from the program folder. Screen pixmaps are kept in Qt's application-wide
 * pixmap cache under a key made from the file name.
 */
#include "ui/common/UiText.h"

#include "i18n/StringTable.h"
#include "platform/SpecialFolders.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPixmapCache>
#include <QTextDocument>
#include <QStringList>

namespace parloo {

QString UiText(const char *id) { return Str(id); }

QString FormatText(const QString &format, const QString &arg)
{
    QString s = format;
    // Only the first "%s" is replaced. For example, "Chat with %s" and "Ann" give "Chat with Ann".
    const qsizetype at = s.indexOf(QStringLiteral("%s"));
    if (at >= 0)
        s.replace(at, 2, arg);
    return s;
}

QImage AppPicture(const QString &fileName)
{
    // Read by the format its name gives: a reader left to guess asks every image plug-in
    // installed (and loads each one) before it tries its own PNG and BMP readers.
    QImageReader reader(ProgramFolder() + QStringLiteral("icons/") + fileName,
                        QFileInfo(fileName).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap AppPixmap(const QString &fileName)
{
    const QString key = QStringLiteral("parloo/icons/") + fileName;
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap::fromImage(AppPicture(fileName));
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QString PlainToolTip(const QString &text)
{
    // Text Qt would show as plain anyway is returned untouched. Only markup-looking text is
    // escaped and wrapped.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<qt><p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p></qt>");
}

QString PlainTabText(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return s;
}

QString PlainWindowTitle(const QString &text)
{
    QString s = text;
    s.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return s;
}

QString DisplayLines(const QString &text)
{
    QString s = text;
    // Only the line feed then carriage return pair is folded. A lone carriage return, or a
    // carriage return then line feed, stays as it is.
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return s;
}

QString TrimBlanks(const QString &text)
{
    qsizetype a = 0, b = text.size();
    // Every character at or below code 32 counts as blank, spaces and control characters alike.
    // For example, "\t hi\n" gives "hi", and an all-blank text gives an empty string.
    while (a < b && text.at(a).unicode() <= 32)
        ++a;
    while (b > a && text.at(b - 1).unicode() <= 32)
        --b;
    return text.mid(a, b - a);
}

}  // namespace parloo
