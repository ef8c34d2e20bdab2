#pragma once
// The preferences' persistent form: the settings key of the registry store, the secrets in the
// credential store and the autostart entry.
#include "platform/CredentialStore.h"
#include "settings/Options.h"

#include <QDate>
#include <QSize>
#include <QString>
#include <functional>
#include <future>
#include <mutex>
#include <optional>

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

// Why a remembered account's password is not kept by the credential store.
enum class PasswordNotKept {
    No,  // it is kept (or nothing is to be remembered)
    NoService,  // no secret store runs on this desktop
    NoAnswer,  // the store did not answer in time (a locked keyring)
    Refused,  // the store refused it
    NotFound,  // the store did not hold it at start-up (an earlier write did not reach it)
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

    // Reads everything, the secrets included, and waits for them.
    void LoadOptions();
    // Reads the settings file and asks the credential store for the two secrets on a thread of
    // its own: its first use can take long (the desktop's secret service is started, or asks
    // to be unlocked), and the interface thread must not wait for it before the splash.
    void BeginLoadOptions();
    // Puts the secrets asked for by BeginLoadOptions in place, waiting for them when they are
    // not in yet; nothing to do when none is pending. A secret changed since the load (typed
    // in the preferences) is kept. SaveOptions calls it first, so that a save never forgets
    // secrets it had not seen.
    void AwaitSecrets();
    // AwaitSecrets when signing in could need a pending secret: a remembered account's
    // password, or the proxy's when the saved proxy is on.
    void AwaitSignInSecrets();
    // Blocks until the pending secrets are read, from any thread; AwaitSecrets then takes them
    // at once. Does nothing when none is pending.
    std::function<void()> SecretsReadWaiter() const;
    // Writes the settings file. The credential store is asked to change only what differs from
    // what it was last given (or held at the load): the account's password when the password,
    // the account or the "Remember" choice changed, the proxy's when it changed. A store that
    // refused or did not answer is not asked again for the same secrets.
    void SaveOptions();
    // With "Remember" on: whether the account's password is kept, and why not.
    PasswordNotKept AccountPasswordKept();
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
    // The account whose password the credential store holds or was last given (with that
    // password), as far as this store knows; empty for none.
    QString m_rememberedEmail;
    QString m_rememberedPassword;
    bool m_lastRemember = false;  // the "Remember" choice of the load or the last save
    // The password of the remembered account was asked for at the load and not found.
    bool m_missingAtLoad = false;
    CredentialProblem m_loadProblem{};
    // The saved proxy password the credential store holds or was last given; none when unknown.
    std::optional<QString> m_heldProxyPassword;
    struct Secrets {
        QString email;  // the account the password was asked for; empty for none
        std::optional<QString> password;
        std::optional<QString> proxyPassword;
        CredentialProblem problem = CredentialProblem::None;  // of the reads
    };
    std::shared_future<Secrets> m_secrets;  // valid between BeginLoadOptions and AwaitSecrets
    QString m_loadedPassword, m_loadedProxyPassword;  // as the settings file gave them
    bool m_signInNeedsSecrets = false;
};

// Copies the saved proxy group into the one in force (done at each sign-in).
void ApplySavedProxy(TOption &options);
// The music-status period of StatusInterval: 0 is 30 seconds, n is n minutes.
int StatusIntervalMs(int32_t statusInterval);
// The default sound paths: ProgramFolder + "Sounds/" + file.
QString DefaultSoundPath(const QString &file);

}  // namespace parloo
