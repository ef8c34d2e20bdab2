#pragma once
// The General page's spelling row: "Check spelling as you type" and the dictionary's language
// (the installed dictionaries, after an automatic choice that follows the program's language).
// Captions come from the language files by the controls' names; the accessible names from the
// string table.
#include "settings/Options.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace parloo {

class SpellingChoice : public QWidget {
    Q_OBJECT
public:
    explicit SpellingChoice(const QStringList &dictionaries, QWidget *parent = nullptr);

    void Load(const TOption &options);
    void Save(TOption &options) const;
    // The defaults: on, automatic.
    void Reset();
    // The accessible names, again after a change of language.
    void NameControls();

    QCheckBox *chkCheckSpelling;
    QLabel *lbSpellLanguage;
    QComboBox *cbSpellLanguage;

Q_SIGNALS:
    void changed();
};

}  // namespace parloo
