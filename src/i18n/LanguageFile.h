#pragma once
// Language files: XML whose root's child elements each carry one text in the attribute
// "Caption"; an element is named after a string id or after a control of a window.
#include <QHash>
#include <QString>
#include <QStringList>

namespace parloo {

class StringTable;

// A parsed language file. Only the first child of the root with a given name counts; nested
// elements and the root's name are ignored.
class LanguageDocument {
public:
    // Replaces the document by the file. A file that cannot be read or is not well-formed XML
    // (or declares entities) leaves the document empty and not loaded.
    bool load(const QString &path);
    bool loadFromData(const QByteArray &data);
    void clear();
    bool isLoaded() const { return m_loaded; }
    // The attribute of the first root child with that name; empty when there is none.
    QString attribute(const QString &element, const QString &attribute) const;

private:
    bool m_loaded = false;
    QHash<QString, QHash<QString, QString>> m_elements;
};

QString ReadLanguageText(const LanguageDocument &doc, const QString &element,
                         const QString &attribute);

// "Langs/" in the program folder.
QString LangsFolder();

// Loads `name` from the language folder and replaces every text of the table for which the
// file has a non-empty "Caption"; then the table's current version becomes
// `installedVersion`. A missing or malformed file changes nothing. True when loaded.
bool LoadLanguageStrings(const QString &name, LanguageDocument &doc, StringTable &table,
                         const QString &installedVersion,
                         const QString &langsFolder = LangsFolder());

// The kinds of controls whose visible text a language file sets.
enum class ControlKind {
    Button,
    BitmapButton,
    SpeedButton,
    GroupBox,
    CheckBox,
    RadioButton,
    Label,
    TabPage,
    Panel,
    MenuItem,
    LabelledEdit,  // the label of a labelled edit box
    Other  // left alone
};

// What a window shows to ApplyCaptions: its controls by name (a Qt window: objectName), in
// creation order, each with its kind.
class CaptionTarget {
public:
    struct Control {
        QString name;
        ControlKind kind;
    };
    virtual ~CaptionTarget() = default;
    virtual QList<Control> captionControls() const = 0;
    virtual void setControlCaption(const QString &name, const QString &caption) = 0;
};

// Loads `name` and sets the caption of every control of the window whose element has a
// non-empty "Caption". A missing or malformed file changes nothing. True when loaded.
bool ApplyCaptions(const QString &name, LanguageDocument &doc, CaptionTarget &window,
                   const QString &langsFolder = LangsFolder());

}  // namespace parloo
