/*
 * Remembers, per conversation, which messages were handed to the front-end, so that one arriving
 * both live and in a history is shown once. Each message becomes a SHA-1 digest of sender, service
 * time and text, kept in a set for look-up and in a deque in arrival order for eviction. Past the
 * caps, dropped entries raise a horizon and the least recently touched conversation goes. Every
 * method takes m_lock.
 */
#include "session/ShownMessages.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <vector>

namespace parloo {

QByteArray ShownMessages::keyOf(const QString &from, qint64 serviceTime, const QString &text)
{
    // A digest keeps the store small however long the texts are.
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(from.toUtf8());
    // The 0x1f byte between fields keeps the field boundaries in the hashed bytes, so moving
    // characters from one field into the next changes the digest.
    h.addData(QByteArrayView("\x1f", 1));
    h.addData(QByteArray::number(serviceTime));
    h.addData(QByteArrayView("\x1f", 1));
    h.addData(text.toUtf8());
    return h.result();
}

void ShownMessages::beginSession(const QString &userId)
{
    std::lock_guard lock(m_lock);
    // The same account signing in again keeps what was shown and m_since, and only counts the
    // session; that makes resumed() true from the second sign-in on.
    if (userId == m_userId) {
        ++m_sessions;
        return;
    }
    m_sessions = 1;
    m_userId = userId;
    m_conversations.clear();
    m_since = QDateTime::currentMSecsSinceEpoch();
}

bool ShownMessages::resumed() const
{
    std::lock_guard lock(m_lock);
    return m_sessions > 1;
}

qint64 ShownMessages::receivingSince() const
{
    std::lock_guard lock(m_lock);
    return m_since;
}

void ShownMessages::clear()
{
    std::lock_guard lock(m_lock);
    m_userId.clear();
    m_conversations.clear();
    m_since = 0;
    m_sessions = 0;
}

bool ShownMessages::markShown(const QString &conversation, const QString &from, qint64 serviceTime,
                              const QString &text)
{
    const QByteArray key = keyOf(from, serviceTime, text);
    std::lock_guard lock(m_lock);
    // Only a new conversation can push the store past kConversations, and the one with the
    // smallest touched stamp is dropped.
    if (!m_conversations.contains(conversation) && m_conversations.size() >= kConversations) {
        auto oldest = std::min_element(
            m_conversations.begin(), m_conversations.end(),
            [](const Conversation &a, const Conversation &b) { return a.touched < b.touched; });
        m_conversations.erase(oldest);
    }
    // Creates the conversation if needed and stamps it even when the message is then refused, so a
    // repeat still counts as activity for eviction and for recentConversations.
    Conversation &c = m_conversations[conversation];
    c.touched = ++m_clock;
    if (c.keys.contains(key) || (c.horizon > 0 && serviceTime <= c.horizon))
        return false;
    c.keys.insert(key);
    c.order.push_back({key, serviceTime});
    c.newest = std::max(c.newest, serviceTime);
    // Entries leave in arrival order, not time order, hence the max. With 2000 kept, the 2001st
    // message evicts the first; if that one had time 1000, any later message at 1000 or earlier is
    // refused, seen or not.
    while (c.order.size() > size_t(kPerConversation)) {
        c.horizon = std::max(c.horizon, c.order.front().time);
        c.keys.remove(c.order.front().key);
        c.order.pop_front();
    }
    return true;
}

bool ShownMessages::wasShown(const QString &conversation, const QString &from, qint64 serviceTime,
                             const QString &text) const
{
    const QByteArray key = keyOf(from, serviceTime, text);
    std::lock_guard lock(m_lock);
    const auto it = m_conversations.constFind(conversation);
    if (it == m_conversations.cend())
        return false;
    return it->keys.contains(key) || (it->horizon > 0 && serviceTime <= it->horizon);
}

bool ShownMessages::knows(const QString &conversation) const
{
    std::lock_guard lock(m_lock);
    return m_conversations.contains(conversation);
}

qint64 ShownMessages::newestTime(const QString &conversation) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_conversations.constFind(conversation);
    return it == m_conversations.cend() ? 0 : it->newest;
}

QStringList ShownMessages::recentConversations(int limit) const
{
    std::vector<std::pair<quint64, QString>> all;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_conversations.cbegin(); it != m_conversations.cend(); ++it)
            all.emplace_back(it->touched, it.key());
    }
    // Stamps come from one counter and never tie. Sorting works on a snapshot outside the lock,
    // and a limit of 0 or less gives an empty list.
    std::sort(all.begin(), all.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList out;
    for (const auto &c : all) {
        if (out.size() >= limit)
            break;
        out.append(c.second);
    }
    return out;
}

}  // namespace parloo
