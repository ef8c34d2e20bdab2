#pragma once
// The folders the application keeps its files in. Every folder is returned with a trailing
// separator and is not created here.
#include <QString>

namespace parloo {

// Full path of the running executable.
QString ExecutablePath();
// Files shipped with the program (Langs/, Sounds/, Emoticons/, ...): the executable's folder
// when it holds "Langs" (the build tree), otherwise the installed data folder <prefix>/share/parloo.
QString ProgramFolder();
// ProgramFolder for an executable at the given path. The installed data folder is looked for
// relative to the executable first (<prefix>/bin/../share/parloo), so a tree installed into
// any prefix, or moved after installing, finds its own files; then at the configured prefix.
QString ProgramFolderFor(const QString &executablePath);
// "$XDG_CONFIG_HOME/Parloo for Facebook/": registry.reg, endpoints.ini.
QString ConfigFolder();
// "$XDG_DATA_HOME/Parloo For FaceBook/": chat logs, banner.bmp.
QString DataFolder();

}  // namespace parloo
