#pragma once
// TchatlogDlg: shows one buddy's chat log file. Its hint names the file; its tag is 1 while a
// newly named log waits to be loaded, which happens when the viewer is shown or activated.
// A log is read a page at a time: the viewer opens on its last page, at the end, and reads the
// page before whenever the view is scrolled to its top, so a log of any length opens at once.
#include <QString>
#include <QStringList>
#include <QWidget>

namespace parloo {

class LogSearchPanel;
struct LogHit;
class TConversationDisplay;

class TchatlogDlg : public QWidget {
    Q_OBJECT
public:
    explicit TchatlogDlg(QWidget *parent = nullptr);

    // Names the log, marks it for loading, sets the caption, then shows the viewer (restored
    // and in front).
    void ShowLog(const QString &path, const QString &caption);
    void SetPictureFolderUrl(const QString &url);

    QString Hint() const { return m_hint; }
    int Tag() const { return m_tag; }

    TConversationDisplay *WebBrowser1 = nullptr;
    LogSearchPanel *SearchPanel = nullptr;  // the search across the logs

    // Shows the hit's log with the query's words marked, at the hit.
    void OpenSearchHit(const LogHit &hit, const QString &query);

protected:
    void showEvent(QShowEvent *e) override;
    bool event(QEvent *e) override;
    // Escape that no control used (a running search stops on it) closes the window.
    void keyPressEvent(QKeyEvent *e) override;

private:
    // FormShow and FormActivate.
    void LoadPendingLog();
    // The view reached its top: the page before the lines shown goes above them.
    void LoadEarlierPage();

    QString m_hint;
    int m_tag = 0;
    QStringList m_lines;  // the lines shown, oldest first
    qint64 m_begin = 0;  // where they start in the file
    bool m_hasEarlier = false;
};

}  // namespace parloo
