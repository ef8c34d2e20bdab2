#pragma once
// What the client reads out of HTML: tag attributes, links resolved against the page's
// address, entities, and the fields of forms.
#include <QString>
#include <QStringList>

namespace parloo {

// Separator inside a form field record: "type*ICED*name*ICED*value".
inline constexpr QLatin1StringView kFieldSeparator{"*ICED*"};

// The value of an attribute in a tag text ("<input type=hidden name=\"x\">"), or empty.
QString TagAttribute(const QString &tag, const QString &name);
// Absolute address of link relative to base.
QString ResolveUrl(const QString &link, const QString &base);
// &quot; &nbsp; &amp; &lt; &gt; (any case), decimal references and "\xHH" escapes decoded.
QString DecodeEntities(const QString &text);

// The text of the first form containing marker, starting with the rest of its opening tag
// (the text after "<form"), or empty.
QString FindForm(const QString &page, const QString &marker);
// Appends one record "type*ICED*name*ICED*value" per field of the form, the first of each name.
void FormFields(const QString &form, QStringList &list);
// The form's action address resolved against base; the list is cleared and filled with the
// form's field records.
QString ReadForm(const QString &form, const QString &base, QStringList &list);

}  // namespace parloo
