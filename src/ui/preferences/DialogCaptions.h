#pragma once
// The captioned controls of a dialog for the language files: every named label, button, check
// box, radio button and group box below the dialog, found by objectName.
#include "i18n/LanguageFile.h"

class QWidget;

namespace parloo {

QList<CaptionTarget::Control> DialogCaptionControls(const QWidget *dialog);
// False when no captioned control of that name exists.
bool SetDialogCaption(QWidget *dialog, const QString &name, const QString &caption);

}  // namespace parloo
