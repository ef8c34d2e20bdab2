/*
 * Holds the table of the twenty bindings and converts a shortcut between its forms: the registry
 * text (ShortcutToText, TextToShortcut), the capture box's display (ShortcutText), Qt key events
 * (KeyFromQtKey, QtKeyToVirtualKey) and the system hotkey parts. Parsing a text resolves the key
 * name through kStoredNames, the function and multimedia ranges and then kKeyNames, in that order.
 * LoadHotkeys starts from DefaultHotkeys, which parses each default text, and overlays whatever
 * the registry holds. SaveHotkeys writes the text form and the switches back under the same value
 * names.
 */
#include "settings/Hotkeys.h"

#include "platform/RegistryKey.h"
#include "settings/OptionsStore.h"

namespace parloo {

// Indexed by HotkeyId, so the rows must stay in that enum's order. Each row gives the two registry
// value names, the default text, the scope and the preferences widget names. Two defaults share
// Ctrl+U: one is in the main window and one in the chat window.
const std::array<HotkeyInfo, kHotkeyCount> kHotkeyInfo = {{
    {"OpenMain", "isUseOpenMain", "Alt+C", HotkeyScope::SystemWide, "hkOpenMain", "chkOpenMain"},
    {"OpenChat", "isUseOpenChat", "Alt+Shift+C", HotkeyScope::SystemWide, "hkOpenChat",
     "chkOpenChat"},
    {"OpenPreferences", "isUseOpenPreferences", "Ctrl+P", HotkeyScope::MainWindow,
     "hkOpenReferences", "chkOpenReferences"},
    {"SignOut", "isUseSignOut", "Ctrl+L", HotkeyScope::MainWindow, "hkSignout", "chkSignOut"},
    {"OpenHistory", "isUseOpenHistory", "Ctrl+O", HotkeyScope::BothWindows, "hkOpencurrenthistory",
     "chkOpenCurrentHistory"},
    {"SaveChat", "isUseSaveChat", "Ctrl+S", HotkeyScope::ChatWindow, "hksaveconversation",
     "chkSaveConversation"},
    {"ClearChat", "isUseClearChat", "Ctrl+Q", HotkeyScope::ChatWindow, "hkClearHistory",
     "chkClearHistory"},
    {"MinimizeChat", "isUseMinimizeChat", "Ctrl+M", HotkeyScope::BothWindows, "hkMinimize",
     "chkMinimize"},
    {"NextTab", "isUseNextTab", "Alt+2", HotkeyScope::ChatWindow, "hkNextTab", "chkNextTab"},
    {"PreviousTab", "isUsePreviousTab", "Alt+1", HotkeyScope::ChatWindow, "hkPreviousTab",
     "chkPreviousTab"},
    {"CheckUpdate", "isUseCheckUpdate", "Ctrl+U", HotkeyScope::MainWindow, "mhkUpdate",
     "chkCheckUpdate"},
    {"LoadHomePage", "isUseLoadHomePage", "Ctrl+H", HotkeyScope::MainWindow, "mhkHomepage",
     "chkHomepage"},
    {"LoadAbout", "isUseLoadAbout", "Ctrl+A", HotkeyScope::MainWindow, "mhkLoadAbout", "chkAbout"},
    {"Recommend", "isUseRecommend", "Ctrl+R", HotkeyScope::MainWindow, "mhkRecomend",
     "chkRecommend"},
    {"SendMail", "isUseSendMail", "Ctrl+E", HotkeyScope::MainWindow, "mhkSendMail", "chkSendMail"},
    {"WriteWall", "isUseWriteWall", "Ctrl+W", HotkeyScope::MainWindow, "mhkWriteWall",
     "chkWriteWall"},
    {"MultiMail", "isUseMultiMail", "Ctrl+Shift+E", HotkeyScope::MainWindow, "mhkmultiRecommend",
     "chkMultiRecommend"},
    {"MultiWall", "isUseMultiWall", "Ctrl+Shift+W", HotkeyScope::MainWindow, "mhkMultiwall",
     "chkMultiWall"},
    {"ChatBold", "isUseChatBold", "Ctrl+B", HotkeyScope::ChatWindow, "hkBold", "chkBold"},
    {"ChatUnderline", "isUseChatUnderline", "Ctrl+U", HotkeyScope::ChatWindow, "hkUnderline",
     "chkUnderline"},
}};

namespace {

struct NamedKey {
    uint8_t vk;
    const char *name;
};

// Names of the stored text form for the keys that have one of their own.
constexpr NamedKey kStoredNames[] = {
    {0x08, "BkSp"}, {0x09, "Tab"},   {0x1B, "Esc"},  {0x0D, "Enter"}, {0x20, "Space"},
    {0x21, "PgUp"}, {0x22, "PgDn"},  {0x23, "End"},  {0x24, "Home"},  {0x25, "Left"},
    {0x26, "Up"},   {0x27, "Right"}, {0x28, "Down"}, {0x2D, "Ins"},   {0x2E, "Del"},
};

// Key names of a US keyboard, standing in for the system's key-name lookup.
constexpr NamedKey kKeyNames[] = {
    {0x08, "Backspace"}, {0x09, "Tab"},    {0x0C, "Num 5"},       {0x0D, "Enter"},
    {0x10, "Shift"},     {0x11, "Ctrl"},   {0x12, "Alt"},         {0x13, "Pause"},
    {0x14, "Caps Lock"}, {0x1B, "Esc"},    {0x20, "Space"},       {0x21, "Page Up"},
    {0x22, "Page Down"}, {0x23, "End"},    {0x24, "Home"},        {0x25, "Left"},
    {0x26, "Up"},        {0x27, "Right"},  {0x28, "Down"},        {0x2C, "Print Screen"},
    {0x2D, "Insert"},    {0x2E, "Delete"}, {0x5D, "Application"}, {0x60, "Num 0"},
    {0x61, "Num 1"},     {0x62, "Num 2"},  {0x63, "Num 3"},       {0x64, "Num 4"},
    {0x65, "Num 5"},     {0x66, "Num 6"},  {0x67, "Num 7"},       {0x68, "Num 8"},
    {0x69, "Num 9"},     {0x6A, "Num *"},  {0x6B, "Num +"},       {0x6D, "Num -"},
    {0x6E, "Num Del"},   {0x6F, "Num /"},  {0x90, "Num Lock"},    {0x91, "Scroll Lock"},
    {0xBA, ";"},         {0xBB, "="},      {0xBC, ","},           {0xBD, "-"},
    {0xBE, "."},         {0xBF, "/"},      {0xC0, "`"},           {0xDB, "["},
    {0xDC, "\\"},        {0xDD, "]"},      {0xDE, "'"},
};

// Keys 166 to 183, in code order.
constexpr const char *kMultimediaNames[] = {
    "Backward (MM)",    "Forward (MM)",      "Refresh (MM)",    "Browser Stop (MM)",
    "Search (MM)",      "Favorites (MM)",    "Home (MM)",       "Volume Mute (MM)",
    "Volume Down (MM)", "Volume Up (MM)",    "Next Track (MM)", "Previous Track (MM)",
    "Stop (MM)",        "Play / Pause (MM)", "Mail (MM)",       "Media (MM)",
    "App1 (MM)",        "App2 (MM)",
};

// Codes the capture box refuses. ShortcutText checks this before every other case except a layout
// character.
bool cannotBeUsed(uint8_t vk)
{
    return vk == 8 || vk == 19 || (vk >= 32 && vk <= 40) || vk == 45 || vk == 46 || vk == 144;
}

}  // namespace

// Every entry gets its parsed default text with its switch on. A default text that TextToShortcut
// cannot read would become 0.
HotkeyTable DefaultHotkeys()
{
    HotkeyTable t;
    for (int i = 0; i < kHotkeyCount; ++i)
        t[i] = HotkeyEntry{TextToShortcut(QLatin1String(kHotkeyInfo[i].defaultText)), true};
    return t;
}

// Combines a key with the modifier bits. For example, key 0x43 with Alt gives 0x8043. A layout key
// from LayoutKey keeps its character in the high bits.
uint32_t ShortcutFromKey(uint32_t key, bool shift, bool ctrl, bool alt)
{
    return key | (shift ? kShiftBit : 0) | (ctrl ? kCtrlBit : 0) | (alt ? kAltBit : 0);
}

namespace {
// A character that names a key of a layout: printable, no blank, none of the letters and
// digits that have virtual-key codes of their own.
bool isLayoutCharacter(char32_t c)
{
    // Rejects control characters and space. It also rejects anything above 16 bits, since the
    // character must fit a char16_t in the shortcut's upper half. ASCII letters and digits are
    // rejected because they use their virtual-key codes.
    if (c <= 0x20 || c > 0xFFFF || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
        (c >= 'a' && c <= 'z'))
        return false;
    return QChar(char16_t(c)).isPrint();
}
}  // namespace

// Returns either a virtual-key code or a layout key, never both. It returns 0 when the key types
// no layout character and QtKeyToVirtualKey knows no code for it.
uint32_t KeyFromQtKey(int qtKey, bool keypad)
{
    // Qt's key is what the layout gives the key: on a French keyboard the key left of "é" is
    // "&" with Alt, "1" with Shift. Keys that type a character are kept as that character; the
    // symbols are not mapped back to the keys of a US keyboard.
    if (!keypad && qtKey > 0 && isLayoutCharacter(char32_t(qtKey))) {
        // The punctuation keys that have codes of their own keep them (the same key again).
        const QString name{QChar(char16_t(qtKey))};
        // The only single-character names in kKeyNames are the US punctuation keys. A character
        // equal to one of them, such as ';', gives that entry's code, 0xBA.
        for (const NamedKey &k : kKeyNames)
            if (name == QLatin1String(k.name))
                return k.vk;
        // Any other printable character is stored upper-cased in the high bits, so 'é' and 'É'
        // make the same layout key.
        return LayoutKey(QChar(char16_t(qtKey)).toUpper().unicode());
    }
    // Keypad keys, non-printing named keys, letters and digits are looked up by their Qt key
    // value.
    return QtKeyToVirtualKey(qtKey, keypad);
}

// Produces the system hotkey form: the low byte as the key, and the three bits as MOD_ALT,
// MOD_CONTROL and MOD_SHIFT. For example, 0x6045 gives key 0x45 with modifiers 6. A layout key's
// high bits are dropped, which leaves key 0.
HotkeyParts ToHotkeyModifiers(uint32_t shortcut)
{
    uint32_t mods = 0;
    if (shortcut & kAltBit)
        mods |= MOD_ALT;
    if (shortcut & kCtrlBit)
        mods |= MOD_CONTROL;
    if (shortcut & kShiftBit)
        mods |= MOD_SHIFT;
    return {uint8_t(shortcut & 0xFF), mods};
}

// Looks only at the low byte, so a layout key (low byte 0) never counts as a modifier.
bool IsModifierKey(uint32_t shortcut)
{
    const uint8_t vk = shortcut & 0xFF;
    return vk == 16 || vk == 17 || vk == 18 || vk == 91 || vk == 92 || (vk >= 160 && vk <= 165);
}

// Letters and digits name themselves. Function keys are numbered from 1, so 0x7B gives F12. Codes
// 166 to 183 index kMultimediaNames, and the rest come from kKeyNames.
QString KeyName(uint8_t vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return QString(QChar(vk));
    if (vk >= 0x70 && vk <= 0x87)
        return QStringLiteral("F%1").arg(vk - 0x70 + 1);
    if (vk >= 166 && vk <= 183)
        return QLatin1String(kMultimediaNames[vk - 166]);
    for (const NamedKey &k : kKeyNames)
        if (k.vk == vk)
            return QLatin1String(k.name);
    // An empty string tells callers that the code has no name.
    return {};
}

// The cases are tried in order, so a refused code is refused even with modifiers, and a modifier
// key alone leaves only the prefixes. The modifiers are prepended one by one, so Ctrl+Shift+Alt
// with F5 shows as 'Ctrl+Shift+Alt+F5'.
ShortcutDisplay ShortcutText(uint32_t shortcut)
{
    ShortcutDisplay out;
    // A code that none of the cases below names keeps this placeholder.
    QString key = QStringLiteral("(unknown)");
    const uint8_t vk = shortcut & 0xFF;
    // A layout key has 0 in the low byte and its character above it, and it is shown as that
    // character.
    if (const char16_t c = LayoutCharacter(shortcut); c && !vk) {
        key = QString(QChar(c));  // as the layout names the key
    } else if (cannotBeUsed(vk)) {
        // The key part is emptied, but the prefixes below are still added, so a refused key held
        // with Ctrl shows 'Ctrl+'.
        out.notice = ShortcutNotice::KeyCannotBeUsed;
        key.clear();
    } else if (IsModifierKey(shortcut)) {
        // While only modifiers are held, the text is just the prefixes, for example 'Ctrl+Shift+'.
        key.clear();
    } else if (vk >= 166 && vk <= 183) {
        key = QLatin1String(kMultimediaNames[vk - 166]);
    } else {
        const QString name = KeyName(vk);
        // Any name made of 'Num ' plus one digit, as kKeyNames gives for the keypad digits, gets
        // the fixed notice. 'Num *' and 'Num Lock' fail the length or digit test.
        if (name.size() == 5 && name.startsWith(QLatin1String("Num ")) && name[4].isDigit()) {
            out.notice = ShortcutNotice::KeyCannotBeUsedFixed;
            key.clear();
        } else if (!name.isEmpty()) {
            key = name;
        }
    }
    if (shortcut & kAltBit)
        key.prepend(QLatin1String("Alt+"));
    if (shortcut & kShiftBit)
        key.prepend(QLatin1String("Shift+"));
    if (shortcut & kCtrlBit)
        key.prepend(QLatin1String("Ctrl+"));
    out.text = key;
    return out;
}

// The stored name is a layout character, a keypad digit written as the plain digit, a kStoredNames
// name, or else KeyName. The prefixes go Shift, Ctrl, Alt, so 0x6021 (Ctrl+Shift+0x21) is stored
// as 'Shift+Ctrl+PgUp'. That order differs from ShortcutText's.
QString ShortcutToText(uint32_t shortcut)
{
    const uint8_t vk = shortcut & 0xFF;
    QString name;
    if (const char16_t c = LayoutCharacter(shortcut); c && !vk)
        name = QString(QChar(c));
    else if (vk >= 0x60 && vk <= 0x69)
        name = QString(QChar('0' + (vk - 0x60)));
    for (const NamedKey &k : kStoredNames)
        if (k.vk == vk)
            name = QLatin1String(k.name);
    // Only codes with no stored name and no digit fall back to the display name; for example, 0xBA
    // becomes ';'.
    if (name.isEmpty())
        name = KeyName(vk);
    // An empty name, or plain 0, gives an empty text, which TextToShortcut reads back as 0.
    if (name.isEmpty() || (vk == 0 && !LayoutCharacter(shortcut)))
        return {};
    QString prefix;
    if (shortcut & kShiftBit)
        prefix += QLatin1String("Shift+");
    if (shortcut & kCtrlBit)
        prefix += QLatin1String("Ctrl+");
    if (shortcut & kAltBit)
        prefix += QLatin1String("Alt+");
    return prefix + name;
}

// Strips the prefixes, then resolves what is left. It tries, in order: one ASCII letter or digit,
// a kStoredNames name, F1 to F24, a multimedia name, a kKeyNames name, and last any single layout
// character. For example, 'alt+shift+pgup' strips both prefixes, finds PgUp and gives 0xA021.
uint32_t TextToShortcut(const QString &text)
{
    QString rest = text.trimmed();
    uint32_t mods = 0;
    static const struct {
        const char *prefix;
        uint32_t bit;
    } kPrefixes[] = {{"Shift+", kShiftBit}, {"Ctrl+", kCtrlBit}, {"Alt+", kAltBit}};
    // Repeats until a full pass strips nothing, so the prefixes may come in any order. A repeated
    // prefix only sets its bit again.
    for (bool found = true; found;) {
        found = false;
        for (const auto &p : kPrefixes) {
            const QLatin1String prefix(p.prefix);
            // "Ctrl++" would be a key named "+": only strip when something follows.
            if (rest.size() > prefix.size() && rest.startsWith(prefix, Qt::CaseInsensitive)) {
                rest = rest.mid(prefix.size());
                mods |= p.bit;
                found = true;
            }
        }
    }
    // Blank text is no shortcut. A lone 'Ctrl+' is not stripped, because nothing follows it, and
    // it ends unreadable below.
    if (rest.isEmpty())
        return 0;
    auto same = [&](const QString &name) { return rest.compare(name, Qt::CaseInsensitive) == 0; };
    uint8_t vk = 0;
    // Lower-case letters are upper-cased to their codes, so 'q' gives 0x51. Non-ASCII letters are
    // left for the layout-character case.
    if (rest.size() == 1 && rest[0].isLetterOrNumber() && rest[0].unicode() < 128)
        vk = uint8_t(rest[0].toUpper().unicode());
    // Each later lookup runs only while no earlier one has matched, so the first match in this
    // order wins.
    for (const NamedKey &k : kStoredNames)
        if (!vk && same(QLatin1String(k.name)))
            vk = k.vk;
    // For example, 'F5' gives 0x70 + 4 = 0x74.
    for (int f = 1; f <= 24 && !vk; ++f)
        if (same(QStringLiteral("F%1").arg(f)))
            vk = uint8_t(0x70 + f - 1);
    // Multimedia names map to 166 plus their index in kMultimediaNames.
    for (int i = 0; i < 18 && !vk; ++i)
        if (same(QLatin1String(kMultimediaNames[i])))
            vk = uint8_t(166 + i);
    // Display names are accepted too, so a shown text such as 'Page Up' reads back as 0x21.
    for (const NamedKey &k : kKeyNames)
        if (!vk && same(QLatin1String(k.name)))
            vk = k.vk;
    // Any other character is a key of the keyboard layout that types it.
    if (!vk && rest.size() == 1 && isLayoutCharacter(rest[0].unicode()))
        return LayoutKey(rest[0].toUpper().unicode()) | mods;
    // Nothing matched, so the result is 0 and the modifiers are dropped with it.
    if (!vk)
        return 0;
    return vk | mods;
}

// Keypad keys are handled first, because their digits and symbols would otherwise map to main-row
// codes. Letters and digits are their ASCII codes, function keys count up from 0x70, and the rest
// come from the table below.
uint8_t QtKeyToVirtualKey(int qtKey, bool keypad)
{
    if (keypad) {
        // For example, keypad 7 gives 0x60 + 7 = 0x67.
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return uint8_t(0x60 + (qtKey - Qt::Key_0));
        switch (qtKey) {
        case Qt::Key_Asterisk:
            return 0x6A;
        case Qt::Key_Plus:
            return 0x6B;
        case Qt::Key_Minus:
            return 0x6D;
        // Both a period and a comma from the keypad give 0x6E.
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return 0x6E;
        case Qt::Key_Slash:
            return 0x6F;
        default:
            break;  // the keypad's navigation keys are the keys they stand for
        }
    }
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return uint8_t(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return uint8_t(0x70 + (qtKey - Qt::Key_F1));
    // Several Qt keys share a code. Each shifted US symbol maps to the key that types it
    // unshifted, so Key_Colon gives 0xBA and Key_Exclam gives '1'. The first entry for a Qt key
    // wins. The keypad's symbols have already returned above.
    static const struct {
        int qt;
        uint8_t vk;
    } kKeys[] = {
        {Qt::Key_Backspace, 0x08},
        {Qt::Key_Tab, 0x09},
        {Qt::Key_Backtab, 0x09},
        {Qt::Key_Clear, 0x0C},
        {Qt::Key_Return, 0x0D},
        {Qt::Key_Enter, 0x0D},
        {Qt::Key_Shift, 0x10},
        {Qt::Key_Control, 0x11},
        {Qt::Key_Alt, 0x12},
        {Qt::Key_AltGr, 0x12},
        {Qt::Key_Pause, 0x13},
        {Qt::Key_CapsLock, 0x14},
        {Qt::Key_Escape, 0x1B},
        {Qt::Key_Space, 0x20},
        {Qt::Key_PageUp, 0x21},
        {Qt::Key_PageDown, 0x22},
        {Qt::Key_End, 0x23},
        {Qt::Key_Home, 0x24},
        {Qt::Key_Left, 0x25},
        {Qt::Key_Up, 0x26},
        {Qt::Key_Right, 0x27},
        {Qt::Key_Down, 0x28},
        {Qt::Key_Print, 0x2C},
        {Qt::Key_Insert, 0x2D},
        {Qt::Key_Delete, 0x2E},
        {Qt::Key_Meta, 0x5B},
        {Qt::Key_Super_L, 0x5B},
        {Qt::Key_Super_R, 0x5C},
        {Qt::Key_Menu, 0x5D},
        {Qt::Key_NumLock, 0x90},
        {Qt::Key_ScrollLock, 0x91},
        // The US keyboard's symbol keys, plain and shifted.
        {Qt::Key_Semicolon, 0xBA},
        {Qt::Key_Colon, 0xBA},
        {Qt::Key_Equal, 0xBB},
        {Qt::Key_Plus, 0xBB},
        {Qt::Key_Comma, 0xBC},
        {Qt::Key_Less, 0xBC},
        {Qt::Key_Minus, 0xBD},
        {Qt::Key_Underscore, 0xBD},
        {Qt::Key_Period, 0xBE},
        {Qt::Key_Greater, 0xBE},
        {Qt::Key_Slash, 0xBF},
        {Qt::Key_Question, 0xBF},
        {Qt::Key_QuoteLeft, 0xC0},
        {Qt::Key_AsciiTilde, 0xC0},
        {Qt::Key_BracketLeft, 0xDB},
        {Qt::Key_BraceLeft, 0xDB},
        {Qt::Key_Backslash, 0xDC},
        {Qt::Key_Bar, 0xDC},
        {Qt::Key_BracketRight, 0xDD},
        {Qt::Key_BraceRight, 0xDD},
        {Qt::Key_Apostrophe, 0xDE},
        {Qt::Key_QuoteDbl, 0xDE},
        {Qt::Key_Exclam, '1'},
        {Qt::Key_At, '2'},
        {Qt::Key_NumberSign, '3'},
        {Qt::Key_Dollar, '4'},
        {Qt::Key_Percent, '5'},
        {Qt::Key_AsciiCircum, '6'},
        {Qt::Key_Ampersand, '7'},
        {Qt::Key_Asterisk, '8'},
        {Qt::Key_ParenLeft, '9'},
        {Qt::Key_ParenRight, '0'},
        // Keys 166 to 183 in code order.
        {Qt::Key_Back, 166},
        {Qt::Key_Forward, 167},
        {Qt::Key_Refresh, 168},
        {Qt::Key_Stop, 169},
        {Qt::Key_Search, 170},
        {Qt::Key_Favorites, 171},
        {Qt::Key_HomePage, 172},
        {Qt::Key_VolumeMute, 173},
        {Qt::Key_VolumeDown, 174},
        {Qt::Key_VolumeUp, 175},
        {Qt::Key_MediaNext, 176},
        {Qt::Key_MediaPrevious, 177},
        {Qt::Key_MediaStop, 178},
        {Qt::Key_MediaPlay, 179},
        {Qt::Key_MediaTogglePlayPause, 179},
        {Qt::Key_LaunchMail, 180},
        {Qt::Key_LaunchMedia, 181},
        {Qt::Key_Launch0, 182},
        {Qt::Key_Launch1, 183},
    };
    for (const auto &k : kKeys)
        if (k.qt == qtKey)
            return k.vk;
    // 0 tells callers that the Qt key has no code.
    return 0;
}

bool IsShortcutInUse(const ShortcutBoxText &box, const QList<ShortcutBoxText> &boxes)
{
    const uint32_t shortcut = TextToShortcut(box.text);
    const uint8_t vk = shortcut & 0xFF;
    // The whole modifier nibble must equal Ctrl alone, so Ctrl+Shift+1 (0x6031) is not caught
    // here.
    if ((shortcut & kModifierMask) == kCtrlBit && vk >= '0' && vk <= '9')
        return true;
    // Scopes by the name: "mhk" boxes are the main window's menu commands, "hk" boxes the rest.
    const auto menuScope = [](const QString &name) {
        return name.startsWith(QLatin1String("mhk"));
    };
    // The box itself (same name) and empty boxes are skipped. A match also needs both boxes on the
    // same 'mhk' or non-'mhk' side, so an 'hk' box and an 'mhk' box may show the same text.
    // 'Ctrl+A' and 'ctrl+a' do not conflict.
    for (const ShortcutBoxText &other : boxes) {
        if (other.name == box.name || other.text.isEmpty())
            continue;
        // Texts compared as shown, not as parsed values.
        if (other.text == box.text && menuScope(other.name) == menuScope(box.name))
            return true;
    }
    return false;
}

// Every value is optional: a missing key or value keeps its default. The switches are read in a
// second pass, after all the shortcut texts.
void LoadHotkeys(RegistryStore &registry, HotkeyTable &table)
{
    table = DefaultHotkeys();
    RegistryKey key(registry);
    if (!key.openKeyReadOnly(kSettingsKey))
        return;
    for (int i = 0; i < kHotkeyCount; ++i)
        if (auto s = key.readString(QLatin1String(kHotkeyInfo[i].valueName)))
            table[i].Shortcut = TextToShortcut(*s);
    for (int i = 0; i < kHotkeyCount; ++i)
        if (auto b = key.readBool(QLatin1String(kHotkeyInfo[i].switchName)))
            table[i].Enabled = *b;
}

// Writes all twenty texts first, then all twenty switches. A key that cannot be opened leaves the
// registry untouched.
void SaveHotkeys(RegistryStore &registry, const HotkeyTable &table)
{
    RegistryKey key(registry);
    if (!key.openKey(kSettingsKey, true))
        return;
    // A shortcut without a name is written as empty text, which loads back as 0.
    for (int i = 0; i < kHotkeyCount; ++i)
        key.writeString(QLatin1String(kHotkeyInfo[i].valueName), ShortcutToText(table[i].Shortcut));
    for (int i = 0; i < kHotkeyCount; ++i)
        key.writeBool(QLatin1String(kHotkeyInfo[i].switchName), table[i].Enabled);
}

}  // namespace parloo
