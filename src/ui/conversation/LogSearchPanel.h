#pragma once
// The log viewer's search: a box for the text, "All accounts", a Search button that stops a
// running search, and the list of hits by buddy, date and the line around each. The logs are
// read on a thread of the panel's own; its hits show as they come. Enter in the box searches,
// Escape stops, Enter or a double click on a hit opens it; Ctrl+F reaches the box from anywhere
// in the viewer.
#include "conversation/LogSearch.h"
#include "platform/ThreadMailbox.h"

#include <QList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTreeWidget;

namespace parloo {

class LogSearchPanel : public QWidget {
    Q_OBJECT
public:
    // Where the logs are and whose they are, asked at each search.
    struct Source {
        QString dataFolder;
        std::function<QString()> accountId;  // the signed-in account's user id
        std::function<QString()> ownName;  // the signed-in user's name
    };

    explicit LogSearchPanel(QWidget *parent = nullptr);
    ~LogSearchPanel() override;

    void SetSource(Source source) { m_source = std::move(source); }
    void Start();
    void Cancel();
    bool Running() const { return m_running; }
    const QList<LogHit> &Hits() const { return m_hits; }
    QString Query() const { return m_query; }
    // The accessible names, again after a change of language.
    void NameControls();

    QLabel *lbLogSearch;
    QLineEdit *edLogSearch;
    QCheckBox *chkLogSearchAll;
    QPushButton *btnLogSearch;
    QTreeWidget *lvLogSearch;
    QLabel *lbLogSearchStatus;

Q_SIGNALS:
    void hitOpened(const parloo::LogHit &hit, const QString &query);
    void searchFinished();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void Join();
    void AddHits(int generation, const QList<LogHit> &hits);
    void Finish(int generation);
    void ShowStatus();
    void OpenCurrent();

    Source m_source;
    ThreadMailbox m_mailbox;  // what the search finds comes back through it
    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    int m_generation = 0;
    bool m_running = false;
    QString m_query;
    QString m_buttonCaption;
    QList<LogHit> m_hits;
};

// The matches of the query in the display's text.
int CountSearchMatches(QTextEdit &display, const QString &query);
// Highlights every match of the query in the display and puts the cursor on the one with
// matchesAfter matches after it, scrolled into view. The number of matches.
int ShowSearchHit(QTextEdit &display, const QString &query, int matchesAfter);

}  // namespace parloo
