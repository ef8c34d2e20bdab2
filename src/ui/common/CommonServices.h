#pragma once
// What several windows need from the rest of the program: message boxes and the attention
// signals (pop-ups, sounds, the taskbar flash, the tray icon).
#include <QString>

class QWidget;

namespace parloo {

// Standard message boxes; Yes/No answers true for Yes.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual bool askYesNo(const QString &caption, const QString &text,
                          bool withAppIcon = false) = 0;
    virtual void inform(const QString &caption, const QString &text) = 0;
};

// Attention: pop-ups, sounds, the taskbar flash and the tray icon.
class Alerts {
public:
    virtual ~Alerts() = default;
    virtual void ShowPresencePopup(const QString &name, const QString &userId, bool online) = 0;
    virtual void PlaySoundFile(const QString &path) = 0;
    virtual void FlashConversation(QWidget *window) = 0;
    virtual void SetTrayIcon(int image) = 0;  // 0 signed out, 1 signed in
    virtual void SetTraySignOutEnabled(bool enabled) = 0;
    // The desktop shows the tray icon now (it has a tray, and the icon is on it).
    virtual bool TrayShown() = 0;
    virtual void ResetPopupStack() = 0;  // PopupStackOffset := 0
};

}  // namespace parloo
