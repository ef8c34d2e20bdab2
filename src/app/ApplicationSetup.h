#pragma once
// What the program sets on the application as a whole: its names for the desktop, and Qt's own
// translations (standard buttons and dialogs) in the language the user chose.
#include <QLocale>
#include <QString>

namespace parloo {

// The application and desktop-entry names ("parloo": the X11 window class, the Wayland app id)
// and the version. No display name is set: Qt would append it to every window title
// ("Parloo for Facebook - Bob — Parloo for Facebook"), and each window's own title names the
// program already.
void SetApplicationIdentity();

// The Qt locale of a language file ("French.lang", "Deutsch.lang"): its name is matched with
// the English and the native names of Qt's languages; C when nothing matches.
QLocale LanguageFileLocale(const QString &languageFile);

// Installs Qt's own translations ("qtbase") for the language of the file, replacing those of
// the language before; English, an unknown language or a missing translation leave Qt's
// English texts. True when a translation is installed.
bool LoadQtTranslations(const QString &languageFile);

}  // namespace parloo
