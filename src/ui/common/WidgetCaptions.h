#pragma once
// A Qt window as the language files see it: every named control, menu and menu item of its
// widget tree, in creation order, so that ApplyCaptions sets their visible texts. Windows of
// their own inside the tree (pickers, dialogs) are left to their own captions, and so is every
// subtree marked with MarkOwnCaptions (conversation pages take their texts from the string
// table when they are built).
#include "i18n/LanguageFile.h"

#include <QWidget>

namespace parloo {

class WidgetCaptions final : public CaptionTarget {
public:
    explicit WidgetCaptions(QWidget &window) : m_window(window) {}
    QList<Control> captionControls() const override;
    void setControlCaption(const QString &name, const QString &caption) override;

private:
    QWidget &m_window;
};

// The language files leave this widget and everything inside it alone.
void MarkOwnCaptions(QWidget &widget);

// The control's accessible name is the string table's text `id`: set now, and again each time
// the window's captions are applied (ApplyWidgetCaptions, ApplyAccessibleTexts), so it follows
// the language like the visible captions. For the controls a screen reader would otherwise
// find unnamed (a text box or tree without a caption, a picture button).
void SetAccessibleText(QWidget &control, const char *id);
// Sets again the accessible names of every control under `window` given by SetAccessibleText.
void ApplyAccessibleTexts(QWidget &window);

// A picture that only decorates: the accessibility bus sees it as invisible, so a screen reader
// passes it by.
void MarkDecorative(QWidget &picture);

// Tells a screen reader something that happened away from the focus (a message arriving in a
// page the user is not reading). With Qt 6.8 or newer an announcement event of `source`; before
// that, `source`'s accessible description becomes the text, which the bus reports as a property
// change of the object, the way a live region's update reaches a screen reader.
void Announce(QWidget &source, const QString &text);

// Loads the language file and sets the window's captions; nothing changes when the file is
// missing or unreadable. True when it was loaded.
bool ApplyWidgetCaptions(QWidget &window, const QString &languageFile);

}  // namespace parloo
