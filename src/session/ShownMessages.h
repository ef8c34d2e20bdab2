#pragma once
// What the front-end was handed, per conversation, for the recent past: a message can reach
// the client twice (live from the channel and again in a conversation's history, or in the
// histories read after the channel skipped events), and it is shown once. A message is told
// apart by its sender, the service's time and its text.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <mutex>

namespace parloo {

class ShownMessages {
public:
    // Messages remembered per conversation (more than the service's history gives of one),
    // and conversations remembered.
    static constexpr int kPerConversation = 2000;
    static constexpr int kConversations = 200;

    // The store belongs to one account: a sign-in of another account forgets everything and
    // marks the time (ms since 1970, this machine's clock) from which this run receives.
    void beginSession(const QString &userId);
    qint64 receivingSince() const;
    // True from the second sign-in of the same account in this run on.
    bool resumed() const;
    void clear();

    // Records the message; true when it was not handed over before (and is not older than
    // what the store has already forgotten of that conversation).
    bool markShown(const QString &conversation, const QString &from, qint64 serviceTime,
                   const QString &text);
    bool wasShown(const QString &conversation, const QString &from, qint64 serviceTime,
                  const QString &text) const;
    // True when something of the conversation was handed over in this run.
    bool knows(const QString &conversation) const;
    // The service time of the newest message handed over in the conversation (0: none).
    qint64 newestTime(const QString &conversation) const;
    // The conversations with messages, most recently active first, at most `limit`.
    QStringList recentConversations(int limit) const;

private:
    struct Entry {
        QByteArray key;
        qint64 time;
    };
    struct Conversation {
        std::deque<Entry> order;
        QSet<QByteArray> keys;
        qint64 horizon = 0;  // the newest time forgotten: anything not newer counts as shown
        qint64 newest = 0;
        quint64 touched = 0;
    };
    static QByteArray keyOf(const QString &from, qint64 serviceTime, const QString &text);

    mutable std::mutex m_lock;
    QString m_userId;
    qint64 m_since = 0;
    int m_sessions = 0;
    QHash<QString, Conversation> m_conversations;
    quint64 m_clock = 0;
};

}  // namespace parloo
