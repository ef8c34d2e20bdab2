#pragma once
// The preferences record, the text-style record and the banner-targeting profile, with their
// one global instance each. Loading and saving live in OptionsStore.h.
#include <QString>
#include <cstdint>

namespace parloo {

struct TFontType {
    QString FontName;
    int32_t Color = 0;  // Windows colour value 0x00BBGGRR (red in the low byte)
    int32_t Size = 10;  // points
    bool Bold = false;
    bool Italic = false;
};

struct TOption {
    bool AutoDetectLanguage = false;
    bool AutoSignin = false;
    bool Autorun = false;
    bool AutoUpdate = true;
    bool HideOffline = false;
    bool TurnOffNotify = false;
    bool RememberSignin = false;
    bool PostUsageStatus = false;
    bool ShowDemographics = false;
    bool ShowLastMsg = true;
    bool AutoClearHistory = false;
    bool RememberMainWindowSize = true;
    bool RememberWindowSize = true;
    bool DisableChatLog = false;
    bool AddTimeStamp = true;
    bool AddDateStamp = true;
    bool SortList = true;
    bool ShowGroup = false;
    bool GroupsShown = false;  // not stored: groups shown in the current session
    bool DisableEmoticon = false;
    TFontType SendFont{QStringLiteral("Arial"), 128, 10, false, false};
    TFontType RcvFont{QStringLiteral("Arial"), 16711680, 10, false, false};
    TFontType SendTitleFont{QStringLiteral("Arial"), 0, 10, false, false};
    TFontType RcvTitleFont{QStringLiteral("Arial"), 0, 10, false, false};
    bool IsSoundMessage = true;
    bool IsSoundSignin = true;
    QString SoundMessage;
    QString SoundSignin;
    QString StatusPrivacy = QStringLiteral("80");
    QString CurrentLang;
    QString AppliedLang;  // not stored: language whose texts are on screen
    bool IsSoundStatus = false;
    bool IsShowAnnounce = true;
    // Presence pop-ups through the desktop's notification service instead of our own.
    bool DesktopNotify = false;
    // Proxy in force: what the HTTP layer reads; copied from the saved group at each sign-in.
    bool UseProxy = false;
    bool SavedUseProxy = false;
    QString ProxyHost;
    QString ProxyPort;
    QString ProxyUserName;
    QString ProxyPassword;
    int32_t ProxyType = 0;  // 0 HTTP, 1 SOCKS4, anything else SOCKS5
    // Proxy as saved: what the preferences dialog and the registry read.
    QString SavedProxyHost;
    QString SavedProxyPort;
    QString SavedProxyUserName;
    QString SavedProxyPassword;
    int32_t SavedProxyType = 0;
    int32_t StatusInterval = 1;  // 0 = 30 seconds, n = n minutes
    bool RemindOptionUpdate = true;
    // Misspelled words are marked in the boxes the user writes in.
    bool CheckSpelling = true;
    // The dictionary's name ("en_US"); empty follows the program's language.
    QString SpellLanguage;
};

struct TDemographic {
    QString Gender;
    QString Age;
    QString Education;
    QString Income;
    QString Language;
    QString Country;
    QString PublicIP;
    QString ClientId;
};

extern TOption Options;
extern TDemographic Demographics;

}  // namespace parloo
