#pragma once
// The terminal front-end: receives the session's notifications on its own event loop, prints
// one line per event (plain or JSON) and runs the commands read from standard input.
#include "platform/ThreadMailbox.h"
#include "session/SessionEvents.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <mutex>

class QSocketNotifier;
class QTimer;

namespace parloo {

// Exit codes of parloo-cli.
constexpr int kExitOk = 0;
constexpr int kExitBadArguments = 2;
constexpr int kExitSignInFailed = 3;

class CliFrontEnd : public QObject, public SessionEvents {
public:
    CliFrontEnd(bool json, FILE *out);
    ~CliFrontEnd() override;

    // Starts reading commands from the file descriptor once signed in.
    void setInput(int fd) { m_inputFd = fd; }
    // Signs in again after a lost or expired session, waiting longer after each failure in a
    // row (as the desktop client's automatic retry does), instead of exiting.
    void setRetry(const QString &email, const QString &password);
    // The network came back or the machine woke up: a retry that waits is made at once.
    void retryNow();

    // SessionEvents (any thread).
    void post(int group, int event) override;
    void MessageArrived(std::unique_ptr<TMSg> msg) override;
    void typingNotice(uint32_t low, uint32_t high) override;
    void ownPictureLoaded(const QImage &picture) override;
    void bannerWorkerDue() override;
    bool showOwnHistoryMessage(std::unique_ptr<TMSg> msg) override;

    // Prints one event (thread-safe).
    void emitEvent(const QString &name, const QJsonObject &fields = QJsonObject());

    // One command line; returns false when the loop should end.
    void runCommand(const QString &line);

    // Signs out (if signed in), stops every worker and quits the loop with the code.
    void finish(int code);

private:
    void handle(Notification n);
    void startInput();
    void readInput();
    QJsonArray buddiesJson();
    void rememberNames();
    void scheduleRetry();

    bool m_json;
    FILE *m_out;
    std::mutex m_printLock;
    bool m_signedIn = false;
    bool m_finishing = false;
    int m_inputFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_pending;
    ThreadMailbox m_mailbox;  // notices posted by the workers, handled on this loop
    std::mutex m_namesLock;
    QHash<QString, QString> m_names;  // user id -> display name, from the full lists
    bool m_retry = false;
    QString m_email, m_password;  // kept for the retries only
    int m_retryDelayMs = 0;
    QTimer *m_retryTimer = nullptr;
};

}  // namespace parloo
