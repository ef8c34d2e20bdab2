#pragma once
// System-wide hotkeys: key combinations that reach the program whichever program is active.
// On X11 they are key grabs on the root window; on a Wayland desktop without X11 they are the
// desktop portal's global shortcuts when it offers them; elsewhere there are none. A
// combination that another program holds, or that the keyboard cannot type, is simply not
// had: nothing is shown.
#include <QByteArray>
#include <QKeyCombination>
#include <functional>
#include <memory>

namespace parloo {

class GlobalHotkeys {
public:
    // Runs on the interface thread with the id of the hotkey pressed.
    using Pressed = std::function<void(int id)>;
    virtual ~GlobalHotkeys() = default;
    // Takes the combination for `id` (releasing what `id` held before); false when it could
    // not be had.
    virtual bool grab(int id, QKeyCombination keys) = 0;
    // Gives back what `id` holds; nothing when it holds nothing.
    virtual void release(int id) = 0;
};

// The system-wide hotkeys of the platform the program runs on (X11, the Wayland portal, or
// none at all); never null.
std::unique_ptr<GlobalHotkeys> NewGlobalHotkeys(GlobalHotkeys::Pressed pressed);

// Key grabs on an X display ("" for $DISPLAY); null when the display cannot be opened.
std::unique_ptr<GlobalHotkeys> NewX11Hotkeys(const QByteArray &display,
                                             GlobalHotkeys::Pressed pressed);

// The X keysym of a key combination's key (the keypad digits when it carries the keypad
// modifier); 0 when there is none.
uint32_t X11Keysym(QKeyCombination keys);

}  // namespace parloo
