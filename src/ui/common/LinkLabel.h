#pragma once
// A text that acts as a link: it reacts to a click, takes the focus with Tab, reacts to Enter
// and Space, and reads on the accessibility bus as a link (a button when it shows only a
// picture) whose "press" action clicks it.
#include <QLabel>

namespace parloo {

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text = QString(), QWidget *parent = nullptr);
Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

}  // namespace parloo
