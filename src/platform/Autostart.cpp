#include "platform/Autostart.h"

#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace parloo {

AutostartEntry::AutostartEntry(QString path, QString executable)
    : m_path(std::move(path)),
      m_executable(executable.isEmpty() ? ExecutablePath() : std::move(executable))
{}

QString AutostartEntry::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/parloo.desktop");
}

QString DesktopExecQuote(const QString &program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    bool needs = false;
    for (QChar c : program)
        if (reserved.contains(c))
            needs = true;
    if (!needs)
        return program;
    QString out = QStringLiteral("\"");
    for (QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'"';
    // In a desktop file a literal percent sign is written twice, quoted or not.
    out.replace(u'%', QStringLiteral("%%"));
    return out;
}

bool AutostartEntry::isSet() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool exec = false;
    bool hidden = false;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1String("Exec=")) && line.size() > 5)
            exec = true;
        else if (line.compare(QLatin1String("Hidden=true"), Qt::CaseInsensitive) == 0)
            hidden = true;
    }
    return exec && !hidden;
}

bool AutostartEntry::set(bool on)
{
    if (!on)
        return !QFile::exists(m_path) || QFile::remove(m_path);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Parloo for Facebook\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(DesktopExecQuote(m_executable));
    f.write(text.toUtf8());
    return f.commit();
}

}  // namespace parloo
