/*
 * Shows a Qt window to the language files. It walks the object tree for named widgets and actions,
 * sorts each into a control kind by its Qt class, and sets its caption with the setter that kind
 * needs. captionControls and setControlCaption each walk the tree again, so they see it as it is
 * at that moment. Accessible names are stored as string ids in a widget property and read again
 * from the string table whenever captions are applied. Decorative pictures get their accessibility
 * interface from a factory installed on first use.
 */
#include "ui/common/WidgetCaptions.h"

#include "ui/common/UiText.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace parloo {

namespace {

constexpr const char *kOwnCaptions = "parlooOwnCaptions";

// The tab control whose page `w` is, or null.
QTabWidget *tabControlOf(QWidget *w)
{
    QWidget *stack = w->parentWidget();
    // A tab page's parent is the tab control's inner stack, whose parent is the tab control.
    // indexOf confirms the widget really is one of its pages.
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(w) >= 0 ? tabs : nullptr;
}

QLabel *labelOf(QWidget &window, QWidget *edit)
{
    // The first label with this edit as its buddy gives the edit its caption. An edit without such
    // a label is classed as Other.
    for (QLabel *l : window.findChildren<QLabel *>())
        if (l->buddy() == edit)
            return l;
    return nullptr;
}

bool isMenuItem(QAction *a)
{
    // An action counts as a menu item only when some menu holds it. An action found only on a
    // toolbar or button is Other.
    for (QObject *o : a->associatedObjects())
        if (qobject_cast<QMenu *>(o))
            return true;
    return false;
}

ControlKind kindOf(QWidget &window, QObject *o)
{
    if (auto *a = qobject_cast<QAction *>(o))
        return isMenuItem(a) ? ControlKind::MenuItem : ControlKind::Other;
    auto *w = qobject_cast<QWidget *>(o);
    if (!w)
        return ControlKind::Other;
    // Classes are tested in this order, and a widget matching several cases takes the first. So a
    // label or button that is also a tab page counts by its class, not as TabPage.
    if (qobject_cast<QMenu *>(w))
        return ControlKind::MenuItem;
    if (qobject_cast<QCheckBox *>(w))
        return ControlKind::CheckBox;
    if (qobject_cast<QRadioButton *>(w))
        return ControlKind::RadioButton;
    if (qobject_cast<QPushButton *>(w))
        return ControlKind::Button;
    if (qobject_cast<QToolButton *>(w))
        return ControlKind::SpeedButton;
    if (qobject_cast<QGroupBox *>(w))
        return ControlKind::GroupBox;
    if (qobject_cast<QLabel *>(w))
        return ControlKind::Label;
    if (tabControlOf(w))
        return ControlKind::TabPage;
    if (qobject_cast<QLineEdit *>(w))
        return labelOf(window, w) ? ControlKind::LabelledEdit : ControlKind::Other;
    // A panel with a caption of its own says so with a "caption" property.
    if (w->metaObject()->indexOfProperty("caption") >= 0)
        return ControlKind::Panel;
    return ControlKind::Other;
}

// The named objects of the window's tree in creation order (depth first), without the
// windows of their own (menus excepted) and the subtrees that keep their own captions.
void collect(QObject *parent, QWidget &window, QList<QObject *> &out)
{
    for (QObject *o : parent->children()) {
        // A marked object is skipped together with everything under it, because the recursion
        // below is never reached for it.
        if (o->property(kOwnCaptions).toBool())
            continue;
        // Dialogs and other top-level windows parented here are skipped with their subtrees. Menus
        // are windows too, but they carry menu captions, so they stay.
        if (auto *w = qobject_cast<QWidget *>(o); w && w->isWindow() && !qobject_cast<QMenu *>(w))
            continue;
        // Unnamed objects are not listed, yet their children are still searched. Named controls
        // inside an unnamed container are therefore found.
        if (!o->objectName().isEmpty() && (o->isWidgetType() || qobject_cast<QAction *>(o)))
            out.append(o);
        collect(o, window, out);
    }
}

void setCaption(QWidget &window, QObject *o, ControlKind kind, const QString &caption)
{
    // A menu takes its caption as its title and an action as its text. Both are classed as
    // MenuItem.
    if (kind == ControlKind::MenuItem) {
        if (auto *m = qobject_cast<QMenu *>(o))
            m->setTitle(caption);
        else if (auto *a = qobject_cast<QAction *>(o))
            a->setText(caption);
        return;
    }
    auto *w = qobject_cast<QWidget *>(o);
    switch (kind) {
    case ControlKind::Button:
    case ControlKind::BitmapButton:
    case ControlKind::SpeedButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        // The static cast relies on kindOf having matched a QAbstractButton subclass for each of
        // these kinds.
        static_cast<QAbstractButton *>(w)->setText(caption);
        break;
    case ControlKind::GroupBox:
        static_cast<QGroupBox *>(w)->setTitle(caption);
        break;
    case ControlKind::Label:
        static_cast<QLabel *>(w)->setText(caption);
        break;
    case ControlKind::TabPage:
        if (QTabWidget *tabs = tabControlOf(w))
            tabs->setTabText(tabs->indexOf(w), caption);
        break;
    // The edit's caption goes to its buddy label, which is found again by searching the window.
    case ControlKind::LabelledEdit:
        if (QLabel *l = labelOf(window, w))
            l->setText(caption);
        break;
    case ControlKind::Panel:
        // kindOf required a declared "caption" property, so this writes that property rather than
        // adding a dynamic one.
        w->setProperty("caption", caption);
        break;
    default:
        break;
    }
}

}  // namespace

QList<CaptionTarget::Control> WidgetCaptions::captionControls() const
{
    QList<QObject *> objects;
    // The tree is collected anew on each call, so controls created after the window was built are
    // included.
    collect(&m_window, m_window, objects);
    QList<Control> controls;
    for (QObject *o : objects)
        controls.append({o->objectName(), kindOf(m_window, o)});
    return controls;
}

void WidgetCaptions::setControlCaption(const QString &name, const QString &caption)
{
    QList<QObject *> objects;
    collect(&m_window, m_window, objects);
    // Every object with the name gets the caption, not only the first, because Qt object names
    // need not be unique.
    for (QObject *o : objects)
        if (o->objectName() == name)
            setCaption(m_window, o, kindOf(m_window, o), caption);
}

namespace {
constexpr const char *kAccessibleTextId = "parlooAccessibleTextId";

void applyAccessibleText(QWidget &w)
{
    const QByteArray id = w.property(kAccessibleTextId).toByteArray();
    // A widget never given an id keeps whatever accessible name it has.
    if (!id.isEmpty())
        w.setAccessibleName(UiText(id.constData()));
}
}  // namespace

namespace {
constexpr const char *kDecorative = "parlooDecorative";

class DecorativePicture final : public QAccessibleWidget {
public:
    explicit DecorativePicture(QWidget *w) : QAccessibleWidget(w, QAccessible::Graphic) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The picture is reported as invisible and not focusable, so assistive tools pass over it
        // while the widget still paints.
        s.invisible = true;
        s.focusable = false;
        return s;
    }
};

QAccessibleInterface *decorativeFactory(const QString &, QObject *object)
{
    // Returning null for any other object lets Qt fall back to its usual accessibility interface.
    if (object && object->isWidgetType() && object->property(kDecorative).toBool())
        return new DecorativePicture(static_cast<QWidget *>(object));
    return nullptr;
}
}  // namespace

void MarkDecorative(QWidget &picture)
{
    // The static's initialiser runs only on the first call, so the factory is installed once
    // however many pictures are marked.
    static const bool installed = [] {
        QAccessible::installFactory(decorativeFactory);
        return true;
    }();
    (void)installed;
    picture.setProperty(kDecorative, true);
    // Focus is switched off too, so keyboard navigation does not stop on a picture the screen
    // reader never announces.
    picture.setFocusPolicy(Qt::NoFocus);
}

void SetAccessibleText(QWidget &control, const char *id)
{
    // The id is kept on the widget, so ApplyAccessibleTexts can look it up again after the
    // language changes.
    control.setProperty(kAccessibleTextId, QByteArray(id));
    applyAccessibleText(control);
}

void ApplyAccessibleTexts(QWidget &window)
{
    applyAccessibleText(window);
    // findChildren searches recursively, so controls at any depth get their names.
    for (QWidget *w : window.findChildren<QWidget *>())
        applyAccessibleText(*w);
}

void Announce(QWidget &source, const QString &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(&source, text);
    QAccessible::updateAccessibility(&event);
#else
    source.setAccessibleDescription(text);
    QAccessibleEvent event(&source, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
#endif
}

void MarkOwnCaptions(QWidget &widget) { widget.setProperty(kOwnCaptions, true); }

bool ApplyWidgetCaptions(QWidget &window, const QString &languageFile)
{
    LanguageDocument doc;
    WidgetCaptions target(window);
    // Accessible texts are refreshed even when the file fails to load, so the string table's
    // current language still names the controls.
    const bool loaded = ApplyCaptions(languageFile, doc, target);
    ApplyAccessibleTexts(window);
    return loaded;
}

}  // namespace parloo
