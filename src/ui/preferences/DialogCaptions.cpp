/*
 * Lets the language-file code see a dialog's named captioned widgets and set their captions by
 * name. DialogCaptionControls lists each one with its kind, and SetDialogCaption writes a caption
 * to every child of a given name.
 */
#include "ui/preferences/DialogCaptions.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace parloo {

QList<CaptionTarget::Control> DialogCaptionControls(const QWidget *dialog)
{
    QList<CaptionTarget::Control> out;
    for (QObject *o : dialog->findChildren<QObject *>()) {
        const QString name = o->objectName();
        // Unnamed objects have no key in a language file, and names starting with "qt_" belong to
        // Qt's internal children.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        // QCheckBox and QRadioButton are tested before QAbstractButton because they derive from
        // it; in the other order every one would be listed as Button.
        if (qobject_cast<QLabel *>(o))
            out.append({name, ControlKind::Label});
        else if (qobject_cast<QCheckBox *>(o))
            out.append({name, ControlKind::CheckBox});
        else if (qobject_cast<QRadioButton *>(o))
            out.append({name, ControlKind::RadioButton});
        else if (qobject_cast<QAbstractButton *>(o))
            out.append({name, ControlKind::Button});
        else if (qobject_cast<QGroupBox *>(o))
            out.append({name, ControlKind::GroupBox});
    }
    return out;
}

bool SetDialogCaption(QWidget *dialog, const QString &name, const QString &caption)
{
    bool found = false;
    // findChildren searches recursively, so every child of that name gets the caption; found
    // becomes true as soon as any of them is a label, button or group box.
    for (QObject *o : dialog->findChildren<QObject *>(name)) {
        if (auto *l = qobject_cast<QLabel *>(o)) {
            l->setText(caption);
            found = true;
        } else if (auto *b = qobject_cast<QAbstractButton *>(o)) {
            b->setText(caption);
            found = true;
        } else if (auto *g = qobject_cast<QGroupBox *>(o)) {
            g->setTitle(caption);
            found = true;
        }
    }
    return found;
}

}  // namespace parloo
