/*
 * Looks up conversation texts by string id and puts one argument in place of the first "%s"
 * placeholder.
 */
#include "ui/conversation/ChatTexts.h"

#include "i18n/StringTable.h"

namespace parloo {

QString ChatText(const char *id) { return Str(id); }

QString ChatTextArg(const char *id, const QString &arg)
{
    QString text = ChatText(id);
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, arg);
    return text;
}

}  // namespace parloo
