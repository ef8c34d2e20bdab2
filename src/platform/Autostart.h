#pragma once
// Start with the desktop session: an XDG autostart entry whose Exec is the running executable.
#include <QString>

namespace parloo {

class AutostartEntry {
public:
    // The entry file; by default "$XDG_CONFIG_HOME/autostart/parloo.desktop".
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

// The Exec value for a program path, quoted by the desktop-entry rules when it needs it.
QString DesktopExecQuote(const QString &program);

}  // namespace parloo
