#pragma once
// TchatlogDlg: shows one buddy's chat log file. Its hint names the file; its tag is 1 while a
// newly named log waits to be loaded, which happens when the viewer is shown or activated.
#include <QString>
#include <QWidget>

namespace parloo {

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

protected:
    void showEvent(QShowEvent *e) override;
    bool event(QEvent *e) override;

private:
    // FormShow and FormActivate.
    void LoadPendingLog();

    QString m_hint;
    int m_tag = 0;
};

}  // namespace parloo
