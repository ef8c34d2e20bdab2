/*
 * Runs the log viewer's search on a worker thread and lists hits as they arrive; two helpers also
 * count and highlight matches in a text display. Start joins any earlier worker, raises a
 * generation counter and starts a thread that calls SearchLogs. Each batch of hits, and the final
 * Finish, is posted back through the mailbox as a queued call. AddHits and Finish drop calls from
 * an older generation, so a restarted search never mixes in stale hits. Cancel, Join and the
 * destructor stop the worker through a shared atomic flag.
 */
#include "ui/conversation/LogSearchPanel.h"

#include "ui/common/UiText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace parloo {

namespace {

// Each list item stores its hit's index in m_hits under this role, so OpenCurrent can map a row
// back to its LogHit.
constexpr int kHitRole = Qt::UserRole + 1;

}  // namespace

LogSearchPanel::LogSearchPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogSearchPanel"));
    lbLogSearch = new QLabel(QStringLiteral("Find:"), this);
    lbLogSearch->setObjectName(QStringLiteral("lbLogSearch"));
    edLogSearch = new QLineEdit(this);
    edLogSearch->setObjectName(QStringLiteral("edLogSearch"));
    edLogSearch->setClearButtonEnabled(true);
    lbLogSearch->setBuddy(edLogSearch);
    chkLogSearchAll = new QCheckBox(QStringLiteral("All accounts"), this);
    chkLogSearchAll->setObjectName(QStringLiteral("chkLogSearchAll"));
    btnLogSearch = new QPushButton(QStringLiteral("Search"), this);
    btnLogSearch->setObjectName(QStringLiteral("btnLogSearch"));
    lvLogSearch = new QTreeWidget(this);
    lvLogSearch->setObjectName(QStringLiteral("lvLogSearch"));
    lvLogSearch->setRootIsDecorated(false);
    lvLogSearch->setUniformRowHeights(true);
    lvLogSearch->setColumnCount(3);
    lvLogSearch->header()->setStretchLastSection(true);
    lvLogSearch->setMinimumHeight(110);
    lvLogSearch->setMaximumHeight(180);  // the log below keeps the room
    lvLogSearch->setColumnWidth(0, 140);
    lvLogSearch->setColumnWidth(1, 250);
    // The hit list and the status line stay hidden until a search starts.
    lvLogSearch->hide();
    lbLogSearchStatus = new QLabel(this);
    lbLogSearchStatus->setObjectName(QStringLiteral("lbLogSearchStatus"));
    lbLogSearchStatus->setTextFormat(Qt::PlainText);
    lbLogSearchStatus->hide();

    auto *row = new QHBoxLayout;
    row->addWidget(lbLogSearch);
    row->addWidget(edLogSearch, 1);
    row->addWidget(chkLogSearchAll);
    row->addWidget(btnLogSearch);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addLayout(row);
    layout->addWidget(lvLogSearch);
    layout->addWidget(lbLogSearchStatus);
    NameControls();

    auto *find = new QShortcut(QKeySequence::Find, this);
    // Window context makes Ctrl+F work wherever focus is in the enclosing window, not only inside
    // the panel.
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        edLogSearch->setFocus(Qt::ShortcutFocusReason);
        edLogSearch->selectAll();
    });
    connect(edLogSearch, &QLineEdit::returnPressed, this, &LogSearchPanel::Start);
    // One button does both jobs: it starts a search, or cancels the one that is running while its
    // caption reads Stop.
    connect(btnLogSearch, &QPushButton::clicked, this, [this] {
        if (m_running)
            Cancel();
        else
            Start();
    });
    connect(lvLogSearch, &QTreeWidget::itemActivated, this, &LogSearchPanel::OpenCurrent);
}

// Sets the cancel flag and waits, so the worker never outlives the panel it posts to.
LogSearchPanel::~LogSearchPanel() { Join(); }

void LogSearchPanel::NameControls()
{
    edLogSearch->setAccessibleName(UiText("accLogSearch"));
    chkLogSearchAll->setAccessibleName(UiText("accLogSearchAll"));
    btnLogSearch->setAccessibleName(UiText("accLogSearchButton"));
    lvLogSearch->setAccessibleName(UiText("accLogSearchHits"));
    lvLogSearch->setHeaderLabels(
        {UiText("msgLogSearchBuddy"), UiText("msgLogSearchDate"), UiText("msgLogSearchLine")});
}

void LogSearchPanel::Join()
{
    // The flag is set before the join so SearchLogs can return early and the join does not wait
    // out a whole search.
    if (m_cancel)
        *m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void LogSearchPanel::Start()
{
    // Any running search is stopped and joined before its state is replaced. Its queued calls are
    // then dropped by generation.
    Join();
    const QString query = edLogSearch->text().trimmed();
    // The generation is raised even for an empty query, so late batches from the previous search
    // are discarded.
    ++m_generation;
    m_hits.clear();
    lvLogSearch->clear();
    m_query = query;
    // An empty query or missing data folder stops here, with nothing listed and m_running false.
    if (query.isEmpty() || m_source.dataFolder.isEmpty()) {
        m_running = false;
        lvLogSearch->hide();
        lbLogSearchStatus->hide();
        return;
    }
    LogSearchRequest request;
    // An empty account is passed when All accounts is checked or no account getter is set;
    // otherwise the getter's id is used.
    const QString account =
        chkLogSearchAll->isChecked() || !m_source.accountId ? QString() : m_source.accountId();
    request.files = ChatLogFiles(m_source.dataFolder, account);
    request.query = query;
    request.ownName = m_source.ownName ? m_source.ownName() : QString();
    m_running = true;
    // The caption is saved only when none was saved yet or it is not already the Stop text. This
    // way a restart during a run does not store Stop as the caption Finish restores.
    if (m_buttonCaption.isEmpty() || btnLogSearch->text() != UiText("msgLogSearchStop"))
        m_buttonCaption = btnLogSearch->text();
    btnLogSearch->setText(UiText("msgLogSearchStop"));
    lvLogSearch->show();
    ShowStatus();
    // Each search gets its own flag, and its thread shares it through a copy of this pointer.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // The thread names only the request, its own flag and this panel, which joins it before
    // it goes; what it finds reaches the panel as queued calls, dropped with the panel.
    m_worker = std::thread(
        [this, request = std::move(request), cancel = m_cancel, generation = m_generation] {
            // Runs on the worker thread. Each batch is moved into a posted call, so m_hits and the
            // list change only when those calls run.
            SearchLogs(request, *cancel, [&](QList<LogHit> hits) {
                m_mailbox.post(
                    [this, generation, hits = std::move(hits)] { AddHits(generation, hits); });
            });
            // Posted once SearchLogs returns, whether it completed or was cancelled, so the button
            // and status come back to rest.
            m_mailbox.post([this, generation] { Finish(generation); });
        });
}

void LogSearchPanel::Cancel()
{
    // Does nothing while no search is running.
    if (!m_running)
        return;
    if (m_cancel)
        *m_cancel = true;
    // The batches already sent still show; the end comes from the thread.
}

void LogSearchPanel::AddHits(int generation, const QList<LogHit> &hits)
{
    // Batches from an earlier search carry an older generation and are dropped.
    if (generation != m_generation)
        return;
    QList<QTreeWidgetItem *> items;
    for (const LogHit &h : hits) {
        // Text from the logs is shown as text: tree items never read markup.
        auto *item = new QTreeWidgetItem({h.buddyName, h.date, h.context});
        // The stored index is the hit's position before it is appended: with 3 hits already held,
        // the next item stores 3.
        item->setData(0, kHitRole, int(m_hits.size()));
        item->setToolTip(2, PlainToolTip(h.context));
        m_hits.append(h);
        items.append(item);
    }
    // The first row is made current only when the list was empty before this batch, so later
    // batches leave the user's selection where it is.
    const bool first = lvLogSearch->topLevelItemCount() == 0;
    lvLogSearch->addTopLevelItems(items);
    if (first && lvLogSearch->topLevelItemCount() > 0)
        lvLogSearch->setCurrentItem(lvLogSearch->topLevelItem(0));
    ShowStatus();
}

void LogSearchPanel::Finish(int generation)
{
    if (generation != m_generation)
        return;
    // The worker posts Finish as its last step, so this join only waits for the thread to end.
    if (m_worker.joinable())
        m_worker.join();
    m_running = false;
    btnLogSearch->setText(m_buttonCaption);
    ShowStatus();
    Q_EMIT searchFinished();
}

void LogSearchPanel::ShowStatus()
{
    const QString count = QString::number(m_hits.size());
    lbLogSearchStatus->setText(
        FormatText(UiText(m_running ? "msgLogSearching" : "msgLogSearchDone"), count));
    lbLogSearchStatus->show();
}

void LogSearchPanel::OpenCurrent()
{
    QTreeWidgetItem *item = lvLogSearch->currentItem();
    if (!item)
        return;
    const int index = item->data(0, kHitRole).toInt();
    // The stored index is checked against m_hits before use.
    if (index >= 0 && index < m_hits.size())
        Q_EMIT hitOpened(m_hits[index], m_query);
}

void LogSearchPanel::keyPressEvent(QKeyEvent *e)
{
    // Escape is taken only while a search runs; otherwise it goes on to the base handler.
    if (e->key() == Qt::Key_Escape && m_running) {
        Cancel();
        return;
    }
    QWidget::keyPressEvent(e);
}

int CountSearchMatches(QTextEdit &display, const QString &query)
{
    // The document's plain text and the folded, trimmed query go to FindAll, and the result is the
    // number of matches it finds.
    return int(SearchFolding::FindAll(display.document()->toPlainText(),
                                      SearchFolding::Fold(query).trimmed())
                   .size());
}

int ShowSearchHit(QTextEdit &display, const QString &query, int matchesAfter)
{
    QTextDocument *doc = display.document();
    const QString folded = SearchFolding::Fold(query).trimmed();
    const auto found = SearchFolding::FindAll(doc->toPlainText(), folded);
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat all;
    all.setBackground(QColor(255, 240, 120));
    QTextCharFormat current;
    current.setBackground(QColor(255, 170, 60));
    // The chosen match counts back from the last one. With 5 matches and matchesAfter 1 the index
    // is 5 - 1 - 1 = 3, the fourth match. Out-of-range values clamp to the first or last match,
    // and no match gives -1.
    const int chosen = found.isEmpty()
                           ? -1
                           : qBound(0, int(found.size()) - 1 - matchesAfter, int(found.size()) - 1);
    QTextCursor at;
    for (int i = 0; i < found.size(); ++i) {
        QTextCursor c(doc);
        c.setPosition(found[i].first);
        c.setPosition(found[i].first + found[i].second, QTextCursor::KeepAnchor);
        // Every match gets one background and the chosen match a different one. Extra selections
        // leave the document's own formatting untouched.
        marks.append({c, i == chosen ? current : all});
        if (i == chosen)
            at = c;
    }
    display.setExtraSelections(marks);
    // The cursor moves only when a match was chosen. With no match the highlights are cleared and
    // the view stays where it was.
    if (!at.isNull()) {
        display.setTextCursor(at);
        display.ensureCursorVisible();
    }
    return int(found.size());
}

}  // namespace parloo
