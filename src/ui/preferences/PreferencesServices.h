#pragma once
// What the preferences dialog needs from the program around it: the owner that applies what
// changed, and the choosers it opens.
#include <QColor>
#include <QString>
#include <functional>

class QWidget;

namespace parloo {

// The dialog's owner. The dialog has already written Options and the hotkey table when these
// are called, in the order of the apply steps.
class PreferencesHost {
public:
    virtual ~PreferencesHost() = default;
    // True while signed in (the main window's "Sign out" item is enabled).
    virtual bool IsSignedIn() = 0;
    // Signed out: apply CurrentLang to every open window now, with the introduction label.
    virtual void languageChanged(const QString &language) = 0;
    // Signed in and the user wants the new language now: sign out through "Sign out".
    virtual void signOutNow() = 0;
    // The saved proxy group changed.
    virtual void proxyChanged() = 0;
    // SortList changed: re-sort the visible buddy tree.
    virtual void sortOrderChanged() = 0;
    // After the settings were saved: the Offline group from HideOffline (keeping the selected
    // buddy), the hotkey table saved and applied to both windows, the windows' sizes and the
    // music-status period.
    virtual void hotkeysChanged() = 0;
    virtual void preferencesApplied() = 0;
};

// The choosers of the dialogs; each answers through its callback (not at all when cancelled),
// without a nested event loop.
class PreferencesPrompts {
public:
    virtual ~PreferencesPrompts() = default;
    virtual void PickSoundFile(QWidget *parent, const QString &current,
                               std::function<void(const QString &)> chosen) = 0;
    virtual void PickColor(QWidget *parent, const QColor &current,
                           std::function<void(const QColor &)> chosen) = 0;
};

// The file dialog and the system colour chooser.
class StandardPreferencesPrompts final : public PreferencesPrompts {
public:
    void PickSoundFile(QWidget *parent, const QString &current,
                       std::function<void(const QString &)> chosen) override;
    void PickColor(QWidget *parent, const QColor &current,
                   std::function<void(const QColor &)> chosen) override;
};

}  // namespace parloo
