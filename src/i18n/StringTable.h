#pragma once
// The user-visible texts addressed by string id, each with its built-in English text; a
// language file replaces them. Workers read the table while the interface may replace it,
// so every access is locked.
#include <QHash>
#include <QString>
#include <QStringList>
#include <shared_mutex>

namespace parloo {

// The product web site's home address as it appears in the built-in texts.
inline const QString kDefaultProductHomeAddress = QStringLiteral("http://www.parloo.example");

class StringTable {
public:
    explicit StringTable(const QString &homeAddress = kDefaultProductHomeAddress);

    // Every string id in table order.
    static const QStringList &Ids();
    // The built-in text of an id; empty for an unknown id.
    static QString BuiltIn(const QString &id,
                           const QString &homeAddress = kDefaultProductHomeAddress);

    QString text(const QString &id) const;
    // False for an unknown id.
    bool setText(const QString &id, const QString &text);
    // Back to the built-in texts, with the product's home address where they name it.
    void reset(const QString &homeAddress = kDefaultProductHomeAddress);

    // The running version: "1.42" until a language file is loaded, then the installed
    // version ("Version" of the settings key).
    QString currentVersion() const;
    void setCurrentVersion(const QString &version);

private:
    mutable std::shared_mutex m_mutex;
    QHash<QString, QString> m_texts;
    QString m_version;
};

// The application's string table.
extern StringTable Strings;

// The text of an id in the application's table.
inline QString Str(const QString &id) { return Strings.text(id); }
inline QString Str(const char *id) { return Strings.text(QLatin1String(id)); }

}  // namespace parloo
