/*
 * Builds the spelling row and moves its state to and from TOption. The check box turns checking on
 * and enables the dictionary box. That box's first item has empty data and stands for the
 * automatic choice; each later item carries a dictionary name as its data. Any user change emits
 * changed.
 */
#include "ui/preferences/SpellingChoice.h"

#include "ui/common/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace parloo {

SpellingChoice::SpellingChoice(const QStringList &dictionaries, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SpellingChoice"));
    chkCheckSpelling = new QCheckBox(QStringLiteral("Check spelling as you type"), this);
    chkCheckSpelling->setObjectName(QStringLiteral("chkCheckSpelling"));
    lbSpellLanguage = new QLabel(QStringLiteral("Dictionary:"), this);
    lbSpellLanguage->setObjectName(QStringLiteral("lbSpellLanguage"));
    cbSpellLanguage = new QComboBox(this);
    cbSpellLanguage->setObjectName(QStringLiteral("cbSpellLanguage"));
    lbSpellLanguage->setBuddy(cbSpellLanguage);
    // Item 0's empty data is what Save reads as automatic; its text is set by NameControls, so
    // this item must exist before that call.
    cbSpellLanguage->addItem(QString(), QString());  // automatic; its text comes with the names
    for (const QString &name : dictionaries) {
        // A name QLocale cannot parse gives the C locale, and such a dictionary is shown by its
        // raw name; "de_DE" shows as "Deutsch (de_DE)".
        const QLocale locale(name);
        const QString shown =
            locale.language() == QLocale::C
                ? name
                : locale.nativeLanguageName() + QStringLiteral(" (") + name + QLatin1Char(')');
        cbSpellLanguage->addItem(shown, name);
    }
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 0, 0);
    row->addWidget(lbSpellLanguage);
    row->addWidget(cbSpellLanguage, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chkCheckSpelling);
    layout->addLayout(row);
    // Called only after item 0 exists, since it sets that item's text.
    NameControls();
    // The dictionary box follows the check box, so a dictionary can be picked only while checking
    // is on.
    connect(chkCheckSpelling, &QCheckBox::toggled, this, [this](bool on) {
        cbSpellLanguage->setEnabled(on);
        Q_EMIT changed();
    });
    connect(cbSpellLanguage, &QComboBox::currentIndexChanged, this, &SpellingChoice::changed);
}

void SpellingChoice::NameControls()
{
    cbSpellLanguage->setItemText(0, UiText("msgSpellAutomatic"));
    chkCheckSpelling->setAccessibleName(UiText("accCheckSpelling"));
    cbSpellLanguage->setAccessibleName(UiText("accSpellLanguage"));
}

void SpellingChoice::Load(const TOption &options)
{
    chkCheckSpelling->setChecked(options.CheckSpelling);
    cbSpellLanguage->setEnabled(options.CheckSpelling);
    // findData matches the stored name against each item's data; an empty SpellLanguage matches
    // item 0.
    const int at = cbSpellLanguage->findData(options.SpellLanguage);
    // A dictionary removed since it was chosen reads as the automatic choice.
    cbSpellLanguage->setCurrentIndex(at < 0 ? 0 : at);
}

void SpellingChoice::Save(TOption &options) const
{
    options.CheckSpelling = chkCheckSpelling->isChecked();
    // Item 0 gives an empty string here. Example: with "fr_FR" stored but no longer listed and the
    // box left on automatic, SpellLanguage stays "fr_FR".
    const QString chosen = cbSpellLanguage->currentData().toString();
    // Left on automatic, a choice made earlier of a dictionary now missing stays saved.
    if (!chosen.isEmpty() || cbSpellLanguage->findData(options.SpellLanguage) >= 0)
        options.SpellLanguage = chosen;
}

void SpellingChoice::Reset()
{
    // If the box was unchecked, toggled fires, which re-enables the dictionary box and emits
    // changed; if it was already checked, no signal comes from this line.
    chkCheckSpelling->setChecked(true);
    cbSpellLanguage->setCurrentIndex(0);
}

}  // namespace parloo
