/*
 * Shows the conversation window's prompts as modal Qt dialogs titled with the program's name.
 * Message text is set as plain text, so it is never read as markup.
 */
#include "ui/conversation/StandardPrompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace parloo {

bool StandardPrompts::AskYesNo(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Parloo for Facebook"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

QString StandardPrompts::AskSavePath(QWidget *parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Offers an html filter, and a name typed without a suffix gets htm appended.
    dialog.setNameFilter(QStringLiteral("html (*.html)"));
    dialog.setDefaultSuffix(QStringLiteral("htm"));
    // A cancelled dialog, or one with no selected file, gives an empty path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void StandardPrompts::Inform(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Parloo for Facebook"), text,
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace parloo
