#pragma once
// A list of checkable texts (one QListWidgetItem per entry) that a screen reader can work:
// on the accessibility bus each item is a check box with its text as name, its checked state
// and a toggle action, which a plain QListWidget's items do not offer.
#include <QListWidget>

namespace parloo {

class CheckList : public QListWidget {
    Q_OBJECT
public:
    explicit CheckList(QWidget *parent = nullptr);
};

}  // namespace parloo
