#pragma once
// Start with the desktop session: an XDG autostart entry. Its Exec is the installed desktop
// entry's when that entry starts the running executable, else the running executable itself.
#include <QString>

namespace parloo {

class AutostartEntry {
public:
    // The entry file; by default "$XDG_CONFIG_HOME/autostart/parloo.desktop". The executable
    // is the running one unless given.
    explicit AutostartEntry(QString path = defaultPath(), QString executable = {});
    static QString defaultPath();

    // True when the entry exists, names a program and is not hidden.
    bool isSet() const;
    // Writes the entry for the executable, or removes it. False when the file could not be
    // written or removed.
    bool set(bool on);
    QString path() const { return m_path; }

private:
    QString m_path;
    QString m_executable;
};

// The desktop entry installed beside an executable: <prefix>/share/applications/parloo.desktop
// for <prefix>/bin/parloo; empty when there is none (the build tree).
QString InstalledDesktopEntry(const QString &executable);

// The Exec value of the autostart entry: the Exec of the desktop entry (field codes dropped)
// when its program is the executable (a bare name is looked up on PATH, as the session
// would), otherwise the executable's path. An empty desktop entry path means none.
QString AutostartExec(const QString &executable, const QString &desktopEntry);

// The Exec value for a program path, quoted by the desktop-entry rules when it needs it.
QString DesktopExecQuote(const QString &program);

}  // namespace parloo
