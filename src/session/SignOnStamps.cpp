#include "session/SignOnStamps.h"

#include <atomic>
#include <vector>

namespace parloo {

namespace {

struct StampLine {
    QStringView name;  // null for a line without a colon
    qint64 stamp = -1;
};

StampLine ReadLine(const QString &line)
{
    const qsizetype colon = line.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    bool ok = false;
    const qint64 stamp = QStringView(line).mid(colon + 1).toLongLong(&ok);
    return {QStringView(line).left(colon), ok ? stamp : -1};
}

quint64 NextSerial()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

}  // namespace

void SignOnStamps::Clear()
{
    m_lines.clear();
    m_stamps.clear();
    m_first.clear();
    m_serials.clear();
    m_layout = NextSerial();
}

StampSource SignOnStamps::SourceOf(const QString &name) const
{
    StampSource source;
    source.layout = m_layout;
    const TextKey key{name};
    source.stamp = m_stamps.value(key, -1);
    const auto first = m_first.constFind(key);
    if (first != m_first.cend() && size_t(*first) < m_serials.size()) {
        source.line = *first;
        source.serial = m_serials[size_t(*first)];
    }
    return source;
}

void SignOnStamps::rebuild(const QStringList &lines)
{
    m_lines.assign(lines.cbegin(), lines.cend());
    m_stamps.clear();
    m_first.clear();
    m_stamps.reserve(lines.size());
    m_first.reserve(lines.size());
    m_layout = NextSerial();
    m_serials.assign(size_t(lines.size()), 0);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const StampLine l = ReadLine(lines.at(i));
        if (l.name.isNull())
            continue;
        const TextKey name{l.name.toString()};
        if (m_stamps.contains(name))
            continue;
        m_stamps.insert(name, l.stamp);
        m_first.insert(name, i);
    }
}

const SignOnOrder &SignOnStamps::Read(const QStringList &lines)
{
    if (size_t(lines.size()) != m_lines.size() || lines.isEmpty()) {
        rebuild(lines);
        return m_stamps;
    }
    // A line rewritten in place keeps its neighbours' text shared with the copy read last. The
    // copy is of each line, not of the list: the list's owner changes its lines in place
    // without copying thousands of them first.
    std::vector<qsizetype> changed;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &now = lines.at(i);
        const QString &before = m_lines[size_t(i)];
        if (now.constData() == before.constData() && now.size() == before.size())
            continue;
        if (now != before)
            changed.push_back(i);
        else
            m_lines[size_t(i)] = now;  // the same text anew: compared once
    }
    if (changed.size() * 4 > size_t(lines.size())) {
        rebuild(lines);
        return m_stamps;
    }
    for (const qsizetype i : changed) {
        const StampLine before = ReadLine(m_lines[size_t(i)]);
        const StampLine now = ReadLine(lines.at(i));
        // A name that loses its first line takes its stamp from a later one: read everything.
        if (!before.name.isNull() && before.name != now.name &&
            m_first.value(TextKey{before.name.toString()}, -1) == i) {
            rebuild(lines);
            return m_stamps;
        }
    }
    bool layoutChanged = false;
    for (const qsizetype i : changed) {
        m_serials[size_t(i)] = NextSerial();
        const StampLine now = ReadLine(lines.at(i));
        if (now.name.isNull())
            continue;
        const TextKey name{now.name.toString()};
        const auto first = m_first.find(name);
        if (first == m_first.end() || *first >= i) {
            layoutChanged = layoutChanged || first == m_first.end() || *first != i;
            m_first.insert(name, i);
            m_stamps.insert(name, now.stamp);
        }
    }
    if (layoutChanged)
        m_layout = NextSerial();
    for (const qsizetype i : changed)
        m_lines[size_t(i)] = lines.at(i);
    return m_stamps;
}

}  // namespace parloo
