/*
 * Makes LinkLabel emit clicked() on a left-button release inside it and on an unmodified Return,
 * Enter or Space, in both cases only while it is enabled. It also adds an accessibility factory,
 * installed by the first label built. The interface this factory creates adds a press action that
 * emits clicked(), and falls back to the label's text when the name is empty.
 */
#include "ui/common/LinkLabel.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>

namespace parloo {

namespace {

class AccessibleLinkLabel final : public QAccessibleWidget {
public:
    // The role is fixed when Qt first creates this interface, based on the text the label has at
    // that moment.
    explicit AccessibleLinkLabel(LinkLabel *label)
        : QAccessibleWidget(label,
                            label->text().isEmpty() ? QAccessible::Button : QAccessible::Link)
    {}
    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty())
            s = label()->text();
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && widget()->isEnabled())
            Q_EMIT label()->clicked();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    LinkLabel *label() const { return static_cast<LinkLabel *>(widget()); }
};

// Qt asks the factories with the class name of the object and of each of its base classes.
QAccessibleInterface *linkLabelFactory(const QString &className, QObject *object)
{
    // Matched by the exact class name, so a subclass is served when Qt reaches this base class
    // name. isWidgetType guards the static_cast.
    if (className == QLatin1String("parloo::LinkLabel") && object && object->isWidgetType())
        return new AccessibleLinkLabel(static_cast<LinkLabel *>(object));
    return nullptr;
}

}  // namespace

LinkLabel::LinkLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(linkLabelFactory);
        return true;
    }();
    (void)installed;
    // Plain text, so the caption is shown literally and never read as markup.
    setTextFormat(Qt::PlainText);
    // StrongFocus lets both Tab and a click give the label focus, which the key handling needs.
    setFocusPolicy(Qt::StrongFocus);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    // Only a release inside the label clicks, so pressing and then dragging off cancels the click.
    if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()))
        Q_EMIT clicked();
}

void LinkLabel::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) &&
        e->modifiers() == Qt::NoModifier) {
        if (isEnabled())
            Q_EMIT clicked();
        // The key is accepted so it does not propagate to the parent, where a dialog would take
        // Enter for its default button.
        e->accept();
        return;
    }
    QLabel::keyPressEvent(e);
}

}  // namespace parloo
