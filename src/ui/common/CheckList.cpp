/*
 * Gives each CheckList an accessibility interface in which the list has the List role and each row
 * is a check-box child. The factory is installed by the first CheckList built; Qt may ask it about
 * any object, and it answers only for a CheckList. CheckListAccessible creates one
 * CheckItemAccessible per row on first request, registers it and keeps its id by row. Each item
 * stores only the list and its row, and looks the item up again on every call. While accessibility
 * is active, the constructor reports every change to an item as a change of that row's checked
 * state.
 */
#include "ui/common/CheckList.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace parloo {

namespace {

// One item of the list as a check box. It reads the list each time it is asked, so an interface
// the bus keeps stays sound while the list's items are replaced; a row past the end is invalid.
class CheckItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The list is held through a QPointer, so the interface can outlive the list and then reads as
    // invalid.
    CheckItemAccessible(CheckList *list, int row) : m_list(list), m_row(row) {}

    // Valid only while the list exists and the row is below its count; a row that was replaced in
    // place is simply read afresh.
    bool isValid() const override { return item() != nullptr; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    // Name is the item's text and Description is its AccessibleDescriptionRole data; any other
    // text, and every text of a missing row, is empty.
    QString text(QAccessible::Text t) const override
    {
        const QListWidgetItem *i = item();
        if (!i)
            return {};
        if (t == QAccessible::Name)
            return i->text();
        if (t == QAccessible::Description)
            return i->data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const QListWidgetItem *i = item();
        if (!i)
            return {};
        // visualItemRect is in viewport coordinates, so its top-left corner is mapped to the
        // screen before the rect is returned.
        const QRect r = m_list->visualItemRect(i);
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QListWidgetItem *i = item();
        if (!i) {
            s.invalid = true;
            return s;
        }
        s.checkable = true;
        s.checked = i->checkState() == Qt::Checked;
        s.focusable = true;
        // A current row counts as focused only while the list itself has keyboard focus.
        s.focused = m_list->hasFocus() && m_list->currentItem() == i;
        s.selectable = true;
        s.selected = i->isSelected();
        s.disabled = !(i->flags() & Qt::ItemIsEnabled) || !m_list->isEnabled();
        // Hidden when the list is hidden or when the row is scrolled out of the viewport, for
        // example a row whose rect lies wholly below the viewport.
        s.invisible = !m_list->isVisible() ||
                      !m_list->viewport()->rect().intersects(m_list->visualItemRect(i));
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    QStringList actionNames() const override { return {toggleAction(), setFocusAction()}; }
    void doAction(const QString &action) override
    {
        QListWidgetItem *i = item();
        // Missing or disabled rows ignore both actions.
        if (!i || !(i->flags() & Qt::ItemIsEnabled))
            return;
        if (action == toggleAction()) {
            // The row is made current first; setCheckState then emits itemChanged, which sends the
            // state-change event connected in the constructor.
            m_list->setCurrentItem(i);
            i->setCheckState(i->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        } else if (action == setFocusAction()) {
            m_list->setFocus(Qt::OtherFocusReason);
            m_list->setCurrentItem(i);
        }
    }
    QStringList keyBindingsForAction(const QString &action) const override
    {
        return action == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList();
    }

private:
    QListWidgetItem *item() const
    {
        return m_list && m_row < m_list->count() ? m_list->item(m_row) : nullptr;
    }

    QPointer<CheckList> m_list;
    int m_row;
};

// The list itself: its children are the items, one interface per row, kept until the list goes.
class CheckListAccessible final : public QAccessibleWidget {
public:
    explicit CheckListAccessible(CheckList *list) : QAccessibleWidget(list, QAccessible::List) {}
    ~CheckListAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return list()->count(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= list()->count())
            return nullptr;
        // Asking twice for the same row returns the same registered interface. m_children is
        // mutable because child() is const.
        if (const auto found = m_children.constFind(index); found != m_children.cend())
            return QAccessible::accessibleInterface(*found);
        // On first request for a row, an interface is created and its id kept. For example, a list
        // of 5 rows yields at most five interfaces, and rows 5 to 7 are added only if the list
        // grows to 8 and they are asked for.
        auto *item = new CheckItemAccessible(list(), index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto i = m_children.cbegin(); i != m_children.cend(); ++i)
            if (QAccessible::accessibleInterface(i.value()) == child)
                return i.key() < list()->count() ? i.key() : -1;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The bus gives screen coordinates, and indexAt works in viewport coordinates.
        const QPoint p = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex i = list()->indexAt(p);
        return i.isValid() ? child(i.row()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        return list()->hasFocus() && list()->currentRow() >= 0 ? child(list()->currentRow())
                                                               : nullptr;
    }

private:
    // The static_cast holds because checkListFactory builds this interface only for a CheckList.
    CheckList *list() const { return static_cast<CheckList *>(widget()); }
    mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface *checkListFactory(const QString &, QObject *object)
{
    if (auto *list = qobject_cast<CheckList *>(object))
        return new CheckListAccessible(list);
    return nullptr;
}

}  // namespace

CheckList::CheckList(QWidget *parent) : QListWidget(parent)
{
    // The function-local static installs the factory once per process, on the first CheckList
    // constructed.
    static const bool installed = [] {
        QAccessible::installFactory(checkListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // A checked or unchecked item tells the bus, as a check box would.
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!QAccessible::isActive())
            return;
        QAccessible::State changed;
        // Only the checked bit is set: it marks which state changed, not its new value.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        event.setChild(row(item));
        QAccessible::updateAccessibility(&event);
    });
}

}  // namespace parloo
