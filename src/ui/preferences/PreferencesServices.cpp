/*
 * Opens the standard file and colour dialogs with open(), which returns at once instead of
 * blocking. The caller's callback runs later, from the dialog's selection signal. WA_DeleteOnClose
 * frees each dialog when it closes.
 */
#include "ui/preferences/PreferencesServices.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>

namespace parloo {

void StandardPreferencesPrompts::PickSoundFile(QWidget *parent, const QString &current,
                                               std::function<void(const QString &)> chosen)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Audio Files(*.wav *.mid *.mp3)"));
    // Starts in the folder of the current sound file; with none, the dialog's default folder is
    // used.
    if (!current.isEmpty())
        dialog->setDirectory(QFileInfo(current).absolutePath());
    // The dialog is the connection's context, so the connection ends when the dialog is deleted;
    // cancelling emits no fileSelected and the callback never runs.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString &path) {
                         if (!path.isEmpty())
                             chosen(path);
                     });
    dialog->open();
}

void StandardPreferencesPrompts::PickColor(QWidget *parent, const QColor &current,
                                           std::function<void(const QColor &)> chosen)
{
    auto *dialog = new QColorDialog(current, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QColorDialog::colorSelected, dialog,
                     [chosen = std::move(chosen)](const QColor &c) {
                         // An invalid colour is not passed on, so chosen only ever receives a
                         // valid colour.
                         if (c.isValid())
                             chosen(c);
                     });
    dialog->open();
}

}  // namespace parloo
