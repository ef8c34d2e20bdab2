#pragma once
// A window's buttons and labels as the language files name them (by objectName), so that
// ApplyCaptions can set their captions.
#include "i18n/LanguageFile.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPointer>

namespace parloo {

class WindowCaptions final : public CaptionTarget {
public:
    void add(QAbstractButton *b) { m_buttons.append(b); }
    void add(QLabel *l) { m_labels.append(l); }

    QList<Control> captionControls() const override
    {
        QList<Control> out;
        for (const auto &l : m_labels)
            if (l)
                out.append({l->objectName(), ControlKind::Label});
        for (const auto &b : m_buttons)
            if (b)
                out.append({b->objectName(), ControlKind::Button});
        return out;
    }
    void setControlCaption(const QString &name, const QString &caption) override
    {
        for (const auto &l : m_labels)
            if (l && l->objectName() == name)
                l->setText(caption);
        for (const auto &b : m_buttons)
            if (b && b->objectName() == name)
                b->setText(caption);
    }

private:
    QList<QPointer<QLabel>> m_labels;
    QList<QPointer<QAbstractButton>> m_buttons;
};

// Sets the window's captions from the language file `language` (nothing when it is missing).
inline void ApplyWindowLanguage(const QString &language, WindowCaptions &captions)
{
    LanguageDocument doc;
    ApplyCaptions(language, doc, captions);
}

}  // namespace parloo
