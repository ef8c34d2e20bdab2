/*
 * Writes or removes a desktop-session autostart file and decides which command line it runs. set
 * asks AutostartExec for the Exec value: it takes the Exec of the desktop entry installed beside
 * the executable when that entry's program resolves to the same file, and otherwise quotes the
 * executable's path. isSet only scans the lines of the written file. Writing goes through
 * QSaveFile, so a failed write leaves any earlier file as it was.
 */
#include "platform/Autostart.h"

#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <optional>

namespace parloo {

// An empty executable falls back to ExecutablePath().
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

// cleanPath resolves the "..": /usr/bin/parloo gives /usr/share/applications/parloo.desktop. The
// result is empty unless that path is an existing regular file.
QString InstalledDesktopEntry(const QString &executable)
{
    const QString entry = QDir::cleanPath(QFileInfo(executable).absolutePath() +
                                          QStringLiteral("/../share/applications/parloo.desktop"));
    return QFileInfo(entry).isFile() ? entry : QString();
}

namespace {

// The value of Exec= in the [Desktop Entry] group, still quoted.
QString desktopExecValue(const QString &desktopEntry)
{
    QFile f(desktopEntry);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Each group header switches inMainGroup, so an Exec= line under any other group is
        // skipped; the first Exec= in [Desktop Entry] wins, and mid(5) drops the "Exec=" prefix.
        if (line.startsWith(u'['))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5).trimmed();
    }
    return {};
}

// Splits an Exec value into its arguments by the desktop-entry quoting rules; nullopt when the
// quoting is broken.
std::optional<QStringList> execArguments(const QString &exec)
{
    // Inside quotes a backslash takes the next character literally, and a quote opens an argument
    // even when nothing follows, so "" yields an empty argument. Outside quotes backslashes are
    // kept as they are. Example: "\"/a b/x\" --y" gives ["/a b/x", "--y"].
    QStringList args;
    QString current;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = inArg = true;
        } else if (c == u' ' || c == u'\t') {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArg)
        args << current;
    return args;
}

// Exactly two characters, a percent sign and one listed letter; "%%" and "%f.txt" do not match.
bool isFieldCode(const QString &arg)
{
    return arg.size() == 2 && arg[0] == u'%' && QStringLiteral("fFuUdDnNickvm").contains(arg[1]);
}

}  // namespace

// The executable's own quoted path is the answer whenever the entry is missing, has no usable
// Exec, has broken quoting, or names a program that cannot be found or whose canonical path
// differs from the executable's.
QString AutostartExec(const QString &executable, const QString &desktopEntry)
{
    const QString own = DesktopExecQuote(executable);
    if (desktopEntry.isEmpty())
        return own;
    const QString exec = desktopExecValue(desktopEntry);
    const auto args = execArguments(exec);
    if (!args || args->isEmpty())
        return own;
    const QString program = args->first();
    // A program containing a slash is taken as a path; a bare name is looked up on PATH.
    const QString found =
        program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    const QString target = QFileInfo(found).canonicalFilePath();
    if (found.isEmpty() || target.isEmpty() || target != QFileInfo(executable).canonicalFilePath())
        return own;
    // A session starting the program has no files or addresses to hand it.
    QStringList kept;
    // The raw Exec text is split rather than the parsed arguments, so the words kept keep the
    // entry's own quoting.
    const QStringList parts = exec.split(u' ', Qt::SkipEmptyParts);
    for (const QString &part : parts)
        if (!isFieldCode(part))
            kept << part;
    return kept.join(u' ');
}

// Requires an Exec= line with a value and no Hidden=true line anywhere in the file, compared
// case-insensitively; a missing or unreadable file counts as not set.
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
    // Turning it off succeeds at once when the file is already absent.
    if (!on)
        return !QFile::exists(m_path) || QFile::remove(m_path);
    // Creates the autostart folder, which need not exist yet.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Parloo for Facebook\n"
                                        "Exec=%1\n"
                                        "Icon=parloo\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(AutostartExec(m_executable, InstalledDesktopEntry(m_executable)));
    f.write(text.toUtf8());
    // commit moves the finished text into place and returns false when any write failed.
    return f.commit();
}

}  // namespace parloo
