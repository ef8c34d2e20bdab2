#pragma once
// The preferences' persistent form: the settings key of the registry store, the secrets in the
// credential store and the autostart entry.
#include "settings/Options.h"

#include <QDate>
#include <QSize>
#include <QString>
#include <functional>
#include <mutex>

namespace parloo {

class RegistryStore;
class RegistryKey;
class CredentialStore;
class AutostartEntry;

inline const QString kSettingsKey = QStringLiteral("Software\\Facebook Chat Client");

// The language and country detected at start-up (the language names of the language files).
struct DetectedLocale {
    QString languageName;
    QString countryName;
};

// Where the account's e-mail and password are kept between the store and the session, and the
// lock they are read and written under.
struct AccountCredentials {
    std::recursive_mutex *lock;
    QString *email;
    QString *password;
};

class OptionsStore {
public:
    struct Targets {
        TOption *options;
        TDemographic *demographics;
        AccountCredentials account;
    };
    // `credentials` may be null: then no secret is remembered. `today` gives the local date.
    OptionsStore(RegistryStore &registry, CredentialStore *credentials, AutostartEntry &autostart,
                 DetectedLocale locale, Targets targets, std::function<QDate()> today = {});

    void LoadOptions();
    void SaveOptions();
    void LoadAccountView();

    bool IsAutorunSet();
    void SetAutorun(bool on);

    bool NeedsPromotionQuestion(const QString &email);
    void StorePromotionAnswer(const QString &email, bool post);

    void MarkAnnouncedToday(const QString &email);
    bool WasAnnouncedToday(const QString &email);

    void SaveChatWindowSize(int width, int height);
    void SaveMainWindowSize(int width, int height);
    QSize LoadChatWindowSize();  // 0 for what is absent
    QSize LoadMainWindowSize();

    QString ReadPlayerSong();
    QString ReadInstalledVersion();

    // Credential-store keys of the two secrets.
    static QString AccountSecretKey(const QString &email);
    static QString ProxySecretKey();

private:
    void saveSecrets(bool remember);
    void saveSize(const char *widthName, const char *heightName, int width, int height);
    QSize loadSize(const char *widthName, const char *heightName);
    QString readString(RegistryKey &key, const char *name);

    RegistryStore &m_registry;
    CredentialStore *m_credentials;
    AutostartEntry &m_autostart;
    DetectedLocale m_locale;
    Targets m_t;
    std::function<QDate()> m_today;
    QString m_rememberedEmail;  // the account whose password was found at load
};

// Copies the saved proxy group into the one in force (done at each sign-in).
void ApplySavedProxy(TOption &options);
// The music-status period of StatusInterval: 0 is 30 seconds, n is n minutes.
int StatusIntervalMs(int32_t statusInterval);
// The default sound paths: ProgramFolder + "Sounds/" + file.
QString DefaultSoundPath(const QString &file);

}  // namespace parloo
