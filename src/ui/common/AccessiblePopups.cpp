#include "ui/common/AccessiblePopups.h"

#include "ui/common/TNotifyDlg.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMenu>

namespace parloo {

namespace {

class ApplicationWithPopups final : public QAccessibleApplication {
public:
    int childCount() const override
    {
        return QAccessibleApplication::childCount() + int(popups().size());
    }
    QAccessibleInterface *child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QMenu *> shown = popups();
        return index - windows < shown.size()
                   ? QAccessible::queryAccessibleInterface(shown[index - windows])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int found = QAccessibleApplication::indexOfChild(child);
        if (found >= 0 || !child)
            return found;
        const int at = popups().indexOf(qobject_cast<QMenu *>(child->object()));
        return at < 0 ? -1 : QAccessibleApplication::childCount() + at;
    }

private:
    // The showing menus whose parent on the bus is the application: the context menus. A menu
    // bar's menus have the bar as their parent and stay where they are.
    QList<QMenu *> popups() const
    {
        QList<QMenu *> out;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            auto *menu = qobject_cast<QMenu *>(w);
            if (!menu || !menu->isVisible())
                continue;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
            QAccessibleInterface *parent = iface ? iface->parent() : nullptr;
            if (parent && parent->object() == qApp)
                out << menu;
        }
        return out;
    }
};

QAccessibleInterface *applicationFactory(const QString &, QObject *object)
{
    if (object && object == qApp)
        return new ApplicationWithPopups;
    // A presence pop-up is a notification: a screen reader reads it as it shows, though it
    // does not take the focus. Its name is its title, the notice.
    if (auto *popup = qobject_cast<TNotifyDlg *>(object))
        return new QAccessibleWidget(popup, QAccessible::Notification);
    return nullptr;
}

}  // namespace

void InstallAccessiblePopups() { QAccessible::installFactory(applicationFactory); }

}  // namespace parloo
