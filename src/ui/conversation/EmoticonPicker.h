#pragma once
// The emoticon picker: a borderless pop-up grid of 23 buttons. A click leaves the chosen code,
// padded with one blank on each side, in PendingEmoticon and has the conversation window
// insert it (notice MSG_INSERT_EMOTICON, delivered synchronously); losing activation hides it.
#include <QString>
#include <QWidget>

class QFrame;
class QToolButton;

namespace parloo {

class Tfrmemot : public QWidget {
    Q_OBJECT
public:
    static constexpr int ButtonCount = 23;
    // The codes in grid order, row by row; the button n shows the picture "ref<n>".
    static const char *const Codes[ButtonCount];

    // target receives the insert notice (the conversation window).
    explicit Tfrmemot(QObject *target, QWidget *parent = nullptr);

    QString PendingEmoticon() const { return m_pendingEmoticon; }
    QToolButton *Button(int index) const { return m_buttons[index]; }

    QFrame *Panel1 = nullptr;

public Q_SLOTS:
    void SpeedButton1Click();

protected:
    bool event(QEvent *e) override;

private:
    QObject *m_target;
    QString m_pendingEmoticon;
    QToolButton *m_buttons[ButtonCount] = {};
};

}  // namespace parloo
