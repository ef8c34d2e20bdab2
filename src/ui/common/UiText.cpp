#include "ui/common/UiText.h"

#include "i18n/StringTable.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

namespace parloo {

QString UiText(const char *id) { return Str(id); }

QString FormatText(const QString &format, const QString &arg)
{
    QString s = format;
    const qsizetype at = s.indexOf(QStringLiteral("%s"));
    if (at >= 0)
        s.replace(at, 2, arg);
    return s;
}

QImage AppPicture(const QString &fileName)
{
    const QStringList folders{QCoreApplication::applicationDirPath() + QStringLiteral("/icons/"),
                              QStringLiteral(PARLOO_DATA_INSTALL_DIR "/icons/")};
    for (const QString &folder : folders) {
        QImage img(folder + fileName);
        if (!img.isNull())
            return img;
    }
    return QImage();
}

QString DisplayLines(const QString &text)
{
    QString s = text;
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return s;
}

}  // namespace parloo
