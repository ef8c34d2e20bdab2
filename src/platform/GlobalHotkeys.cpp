/*
 * Picks a hotkey backend by Qt's platform name and implements the X11 one. X11Hotkeys opens its
 * own X connection and grabs each combination on the first screen's root window, once per lock-key
 * state, recording id → (keycode, modifiers) in m_grabs. A socket notifier on that connection
 * drains its events and turns presses that match a grab into calls to `pressed`. X11Keysym gives
 * the keysym that a grab starts from, and NoHotkeys is used wherever no backend can be had.
 */
#include "platform/GlobalHotkeys.h"

#include "platform/PortalShortcuts.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace parloo {

namespace {

struct KeysymPair {
    Qt::Key qt;
    uint32_t keysym;
};

// Searched only after the arithmetic ranges in X11Keysym fail to match; a key absent here yields
// 0.
constexpr KeysymPair kKeysyms[] = {
    {Qt::Key_Backspace, 0xff08},
    {Qt::Key_Tab, 0xff09},
    {Qt::Key_Clear, 0xff0b},
    {Qt::Key_Return, 0xff0d},
    {Qt::Key_Enter, 0xff8d},
    {Qt::Key_Pause, 0xff13},
    {Qt::Key_ScrollLock, 0xff14},
    {Qt::Key_Escape, 0xff1b},
    {Qt::Key_Home, 0xff50},
    {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},
    {Qt::Key_Right, 0xff53},
    {Qt::Key_Down, 0xff54},
    {Qt::Key_PageUp, 0xff55},
    {Qt::Key_PageDown, 0xff56},
    {Qt::Key_End, 0xff57},
    {Qt::Key_Print, 0xff61},
    {Qt::Key_Insert, 0xff63},
    {Qt::Key_Menu, 0xff67},
    {Qt::Key_Help, 0xff6a},
    {Qt::Key_NumLock, 0xff7f},
    {Qt::Key_CapsLock, 0xffe5},
    {Qt::Key_Delete, 0xffff},
    // XF86 multimedia and browser keys.
    {Qt::Key_VolumeDown, 0x1008ff11},
    {Qt::Key_VolumeMute, 0x1008ff12},
    {Qt::Key_VolumeUp, 0x1008ff13},
    {Qt::Key_MediaTogglePlayPause, 0x1008ff14},
    {Qt::Key_MediaStop, 0x1008ff15},
    {Qt::Key_MediaPrevious, 0x1008ff16},
    {Qt::Key_MediaNext, 0x1008ff17},
    {Qt::Key_HomePage, 0x1008ff18},
    {Qt::Key_LaunchMail, 0x1008ff19},
    {Qt::Key_Search, 0x1008ff1b},
    {Qt::Key_Back, 0x1008ff26},
    {Qt::Key_Forward, 0x1008ff27},
    {Qt::Key_Stop, 0x1008ff28},
    {Qt::Key_Refresh, 0x1008ff29},
    {Qt::Key_Favorites, 0x1008ff30},
    {Qt::Key_LaunchMedia, 0x1008ff32},
    {Qt::Key_Launch0, 0x1008ff40},
    {Qt::Key_Launch1, 0x1008ff41},
};

constexpr uint32_t kNumLockKeysym = 0xff7f;

class NoHotkeys final : public GlobalHotkeys {
public:
    bool grab(int, QKeyCombination) override { return false; }
    void release(int) override {}
};

class X11Hotkeys final : public GlobalHotkeys {
public:
    X11Hotkeys(xcb_connection_t *connection, Pressed pressed)
        : m_c(connection), m_pressed(std::move(pressed))
    {
        // Grabs go on the first screen's root window; numLockMask needs m_symbols, so these steps
        // must stay in this order.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_c);
        m_numLock = numLockMask();
        // The notifier fires when the connection's socket has data, and readEvents then empties
        // xcb's queue.
        m_notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_c), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this] { readEvents(); });
    }

    ~X11Hotkeys() override
    {
        // The notifier goes before the connection, because xcb_disconnect closes the descriptor it
        // watches.
        m_notifier.reset();
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_c);
    }

    bool grab(int id, QKeyCombination keys) override
    {
        // Releasing first makes a second grab of the same id replace the earlier one rather than
        // add to it.
        release(id);
        const uint32_t keysym = X11Keysym(keys);
        if (!keysym)
            return false;
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        // Only the first keycode that produces the keysym is grabbed; the returned list ends with
        // XCB_NO_SYMBOL and is freed here.
        const xcb_keycode_t code = codes ? codes[0] : XCB_NO_SYMBOL;
        std::free(codes);
        if (code == XCB_NO_SYMBOL)
            return false;
        uint16_t mods = 0;
        // Only Shift, Control and Alt (as Mod1) go into the grab, the same three bits that
        // readEvents compares against.
        if (keys.keyboardModifiers() & Qt::ShiftModifier)
            mods |= XCB_MOD_MASK_SHIFT;
        if (keys.keyboardModifiers() & Qt::ControlModifier)
            mods |= XCB_MOD_MASK_CONTROL;
        if (keys.keyboardModifiers() & Qt::AltModifier)
            mods |= XCB_MOD_MASK_1;
        // The server compares the whole modifier state: the same combination is grabbed with
        // Caps Lock and Num Lock on and off.
        std::vector<xcb_void_cookie_t> cookies;
        for (uint16_t locks : lockVariants())
            cookies.push_back(xcb_grab_key_checked(m_c, 1, m_root, mods | locks, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        // Every request is sent before any is checked, so waiting for the answers costs one round
        // trip rather than one per lock variant.
        bool refused = false;
        for (xcb_void_cookie_t cookie : cookies)
            if (xcb_generic_error_t *error = xcb_request_check(m_c, cookie)) {
                refused = true;  // BadAccess: another client holds it
                std::free(error);
            }
        if (refused) {
            // Undoes the variants that did succeed, so a refused combination leaves no partial
            // grab behind.
            ungrab(code, mods);
            return false;
        }
        m_grabs[id] = {code, mods};
        // Waiting for the answers may have queued events that the socket no longer announces.
        readEvents();
        return true;
    }

    void release(int id) override
    {
        auto it = m_grabs.find(id);
        if (it == m_grabs.end())
            return;
        ungrab(it->second.code, it->second.mods);
        m_grabs.erase(it);
        // A round trip: once release returns, the server has let the combination go and
        // another program may take it.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private:
    struct Grab {
        xcb_keycode_t code;
        uint16_t mods;
    };

    std::vector<uint16_t> lockVariants() const
    {
        // Example: with Num Lock on Mod2 the variants are 0, Lock, Mod2 and Mod2|Lock, which is
        // four grabs per combination; without a Num Lock modifier there are only the first two.
        std::vector<uint16_t> v{0, XCB_MOD_MASK_LOCK};
        if (m_numLock) {
            v.push_back(m_numLock);
            v.push_back(uint16_t(m_numLock | XCB_MOD_MASK_LOCK));
        }
        return v;
    }

    void ungrab(xcb_keycode_t code, uint16_t mods)
    {
        // Ungrabbing a combination this client does not hold changes nothing.
        for (uint16_t locks : lockVariants())
            xcb_ungrab_key(m_c, code, m_root, mods | locks);
    }

    // The modifier bit that Num Lock sets (usually Mod2); 0 when the keyboard has none.
    uint16_t numLockMask()
    {
        // These are the keycodes that produce the Num Lock keysym; if there are none, the mask
        // stays 0.
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, kNumLockKeysym);
        if (!codes)
            return 0;
        uint16_t mask = 0;
        auto *reply = xcb_get_modifier_mapping_reply(m_c, xcb_get_modifier_mapping(m_c), nullptr);
        if (reply) {
            const xcb_keycode_t *map = xcb_get_modifier_mapping_keycodes(reply);
            const int perModifier = reply->keycodes_per_modifier;
            // The modifier map holds 8 rows of keycodes_per_modifier keycodes each. The first row
            // holding any Num Lock keycode gives the bit, so row 4 gives 1 << 4 = 0x10. Zero
            // entries are empty slots and never match.
            for (int m = 0; m < 8 && !mask; ++m)
                for (int k = 0; k < perModifier && !mask; ++k)
                    for (xcb_keycode_t *c = codes; *c != XCB_NO_SYMBOL; ++c)
                        if (map[m * perModifier + k] == *c && *c != 0)
                            mask = uint16_t(1 << m);
            std::free(reply);
        }
        std::free(codes);
        return mask;
    }

    void readEvents()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
            // The top bit of response_type marks an event sent by another client through
            // SendEvent; masking it off lets such a press count too.
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                const auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
                // The lock bits are dropped, so a press arrives under the same id whichever lock
                // variant the server matched.
                const uint16_t state =
                    key->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
                for (const auto &[id, g] : m_grabs)
                    if (g.code == key->detail && g.mods == state) {
                        m_pressed(id);
                        break;
                    }
            }
            std::free(event);
        }
    }

    xcb_connection_t *m_c;
    Pressed m_pressed;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t *m_symbols = nullptr;
    uint16_t m_numLock = 0;
    std::map<int, Grab> m_grabs;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace

uint32_t X11Keysym(QKeyCombination keys)
{
    const int key = keys.key();
    // Keypad digits are checked first: Key_5 with the keypad modifier gives 0xffb0 + 5 = 0xffb5,
    // while without it the digit falls through to the printable range below.
    if (keys.keyboardModifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 0xffb0 + uint32_t(key - Qt::Key_0);
    }
    // Letters are tested before the printable range that contains them, and they map to lower
    // case: Key_C gives 'c' (0x63), not 'C'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint32_t(key - Qt::Key_A + 'a');
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return uint32_t(key);
    // Function keys run on from 0xffbe, so Key_F3 gives 0xffbe + 2 = 0xffc0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + uint32_t(key - Qt::Key_F1);
    for (const KeysymPair &k : kKeysyms)
        if (k.qt == key)
            return k.keysym;
    return 0;
}

std::unique_ptr<GlobalHotkeys> NewX11Hotkeys(const QByteArray &display,
                                             GlobalHotkeys::Pressed pressed)
{
    xcb_connection_t *c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    // An empty display name means $DISPLAY. xcb_connect returns a connection object even when it
    // fails, so the object is disconnected here to free it.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    return std::make_unique<X11Hotkeys>(c, std::move(pressed));
}

std::unique_ptr<GlobalHotkeys> NewGlobalHotkeys(GlobalHotkeys::Pressed pressed)
{
    // The X11 backend uses a connection of its own, not Qt's. A backend that cannot start returns
    // null and falls through to NoHotkeys, as every other platform does.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        if (auto x11 = NewX11Hotkeys({}, pressed))
            return x11;
    } else if (platform.startsWith(QLatin1String("wayland"))) {
        if (auto portal = NewPortalShortcuts(pressed))
            return portal;
    }
    return std::make_unique<NoHotkeys>();
}

}  // namespace parloo
