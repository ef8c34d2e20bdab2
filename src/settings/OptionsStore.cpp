/*
 * Moves the preferences, the targeting profile and each account's list view between the registry
 * and the shared records reached through m_t; the passwords are kept in the credential store.
 * BeginLoadOptions reads the registry on the calling thread and may start a background read of the
 * stored passwords. AwaitSecrets collects that result and merges it without overwriting anything
 * typed in the meantime; SaveOptions and a new load both wait for it first. saveSecrets hands the
 * credential store only what differs from what it is known to hold, tracked in the m_remembered
 * and m_heldProxyPassword members. The remaining methods read or write single values under the
 * settings key.
 */
#include "settings/OptionsStore.h"

#include "platform/Autostart.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryKey.h"
#include "platform/SpecialFolders.h"

namespace parloo {

namespace {
QString N(const char *name) { return QLatin1String(name); }

// The registry value names of one font's face, colour and size. The title fonts' bold and italic
// flags are separate values, read and written by name elsewhere in this file.
struct FontNames {
    const char *name;
    const char *color;
    const char *size;
};
constexpr FontNames kSendFont{"SendFontName", "SendFontColor", "SendFontSize"};
constexpr FontNames kRcvFont{"RcvFontName", "RcvFontColor", "RcvFontSize"};
constexpr FontNames kSendTitleFont{"SendTitleFontName", "SendTitleFontColor", "SendTitleFontSize"};
constexpr FontNames kRcvTitleFont{"RcvTitleFontName", "RcvTitleFontColor", "RcvTitleFontSize"};

// Assigns only when the registry gave a value, so an absent value leaves the field's default.
template <typename T>
void readInto(const std::optional<T> &v, T &field)
{
    if (v)
        field = *v;
}

void readFont(RegistryKey &key, const FontNames &names, TFontType &font)
{
    readInto(key.readString(N(names.name)), font.FontName);
    readInto(key.readInteger(N(names.color)), font.Color);
    readInto(key.readInteger(N(names.size)), font.Size);
}

void writeFont(RegistryKey &key, const FontNames &names, const TFontType &font)
{
    key.writeString(N(names.name), font.FontName);
    key.writeInteger(N(names.color), font.Color);
    key.writeInteger(N(names.size), font.Size);
}

// The per-account subkey is named by the e-mail address exactly as given, not lower-cased as the
// credential key is.
QString accountKeyPath(const QString &email) { return kSettingsKey + u'\\' + email; }
}  // namespace

// Appends 'Sounds/' and the file name to ProgramFolder()'s result without adding a separator of
// its own.
QString DefaultSoundPath(const QString &file)
{
    return ProgramFolder() + QStringLiteral("Sounds/") + file;
}

// Copies the saved proxy group into the one in force. BeginLoadOptions ends with this call, and
// AwaitSecrets then treats equal in-force and saved passwords as meaning the in-force one is still
// untouched.
void ApplySavedProxy(TOption &o)
{
    o.UseProxy = o.SavedUseProxy;
    o.ProxyHost = o.SavedProxyHost;
    o.ProxyPort = o.SavedProxyPort;
    o.ProxyUserName = o.SavedProxyUserName;
    o.ProxyPassword = o.SavedProxyPassword;
    o.ProxyType = o.SavedProxyType;
}

// 0 means 30 seconds and n means n minutes, so 5 gives 300000 ms.
int StatusIntervalMs(int32_t statusInterval)
{
    return statusInterval == 0 ? 30000 : statusInterval * 60000;
}

// An empty `today` falls back to QDate::currentDate; the announcement checks compare against this
// date.
OptionsStore::OptionsStore(RegistryStore &registry, CredentialStore *credentials,
                           AutostartEntry &autostart, DetectedLocale locale, Targets targets,
                           std::function<QDate()> today)
    : m_registry(registry),
      m_credentials(credentials),
      m_autostart(autostart),
      m_locale(std::move(locale)),
      m_t(targets),
      m_today(today ? std::move(today) : [] { return QDate::currentDate(); })
{}

QString OptionsStore::AccountSecretKey(const QString &email)
{
    return QStringLiteral("account:") + email.toLower();
}
QString OptionsStore::ProxySecretKey() { return QStringLiteral("proxy"); }

// The blocking form: it loads, then waits for the credential read if one was started.
void OptionsStore::LoadOptions()
{
    BeginLoadOptions();
    AwaitSecrets();
}

// Does nothing unless a read is pending. The pending value is reset after get, so a second call
// also does nothing.
void OptionsStore::AwaitSecrets()
{
    if (!m_secrets.valid())
        return;
    const Secrets found = m_secrets.get();
    m_secrets = {};
    if (found.password) {
        // What the store holds, whether or not it is taken (something typed meanwhile wins).
        m_rememberedEmail = found.email;
        m_rememberedPassword = *found.password;
        std::lock_guard lock(*m_t.account.lock);
        // m_loadedPassword is the account password as the load left it. Any other value, or
        // another e-mail, means the session account has changed since.
        if (*m_t.account.email == found.email && *m_t.account.password == m_loadedPassword)
            *m_t.account.password = *found.password;
    } else if (!found.email.isEmpty()) {
        // An e-mail was remembered, but the store returned no password. The problem is kept for
        // AccountPasswordKept, where None means the store answered without one.
        m_missingAtLoad = true;
        m_loadProblem = found.problem;
    }
    TOption &o = *m_t.options;
    // found.problem was taken after the account read. When it is not None and no proxy password
    // came back, m_heldProxyPassword stays unset, meaning the store's content is unknown.
    if (found.proxyPassword)
        m_heldProxyPassword = *found.proxyPassword;
    else if (found.problem == CredentialProblem::None)
        m_heldProxyPassword = QString();  // the store answered: it holds none
    // Only a saved proxy password that is unchanged since the load (still the registry's value) is
    // replaced.
    if (found.proxyPassword && o.SavedProxyPassword == m_loadedProxyPassword) {
        // The proxy in force follows when it still mirrors the saved one, as the load left it.
        if (o.ProxyPassword == o.SavedProxyPassword)
            o.ProxyPassword = *found.proxyPassword;
        o.SavedProxyPassword = *found.proxyPassword;
    }
}

PasswordNotKept OptionsStore::AccountPasswordKept()
{
    // Still being read: nothing is known yet.
    if (!m_credentials || !m_t.options->RememberSignin || m_secrets.valid())
        return PasswordNotKept::No;
    // The session's account is emptied at sign-out: the store's own record of it counts.
    CredentialProblem problem = CredentialProblem::None;
    // A remembered e-mail means the store was read or written for this account, so its latest
    // problem decides. Otherwise only a failed or empty read at load counts.
    if (!m_rememberedEmail.isEmpty())
        problem = m_credentials->lastProblem();  // the last write given to the store
    else if (m_missingAtLoad)
        problem = m_loadProblem;
    else
        return PasswordNotKept::No;
    switch (problem) {
    case CredentialProblem::None:
        // With no remembered e-mail, this is a load where the store answered but held no password,
        // for example an e-mail in the registry and nothing in the store. That case is reported as
        // NotFound.
        return m_rememberedEmail.isEmpty() ? PasswordNotKept::NotFound : PasswordNotKept::No;
    case CredentialProblem::NoService:
        return PasswordNotKept::NoService;
    case CredentialProblem::NoAnswer:
        return PasswordNotKept::NoAnswer;
    case CredentialProblem::Refused:
        return PasswordNotKept::Refused;
    }
    return PasswordNotKept::No;
}

// Sign-in waits only when the pending read matters to it, as BeginLoadOptions decided: a
// remembered e-mail or a proxy in use.
void OptionsStore::AwaitSignInSecrets()
{
    if (m_signInNeedsSecrets)
        AwaitSecrets();
}

// The waiter holds a copy of the read pending when it is made, and it blocks until that read is
// done without taking the result, which AwaitSecrets still collects. A read started later is not
// covered.
std::function<void()> OptionsStore::SecretsReadWaiter() const
{
    return [pending = m_secrets] {
        if (pending.valid())
            pending.wait();
    };
}

void OptionsStore::BeginLoadOptions()
{
    AwaitSecrets();  // a load still pending is finished first: its thread is not left behind
    TOption &o = *m_t.options;
    TDemographic &d = *m_t.demographics;
    // Both records are reset to defaults before reading, so a value absent from the registry
    // returns to its default instead of keeping an earlier load's value. Of the demographics, only
    // the four stored fields are cleared.
    o = TOption{};
    o.SoundMessage = DefaultSoundPath(QStringLiteral("NewMessage.wav"));
    o.SoundSignin = DefaultSoundPath(QStringLiteral("SignIn.wav"));
    // The default language file is the detected locale's language name plus '.lang'.
    o.CurrentLang = m_locale.languageName + QStringLiteral(".lang");
    d.Gender.clear();
    d.Age.clear();
    d.Education.clear();
    d.Income.clear();

    RegistryKey key(m_registry);
    key.openKeyReadOnly(kSettingsKey);  // a missing key leaves every default

    readInto(key.readBool(N("Auto signin")), o.AutoSignin);
    readInto(key.readBool(N("Remember signin")), o.RememberSignin);
    // The remember switch as loaded; saveSecrets compares against it to notice the switch being
    // turned off.
    m_lastRemember = o.RememberSignin;
    // Forgets what the credential store was known to hold; AwaitSecrets fills these again.
    m_rememberedEmail.clear();
    m_rememberedPassword.clear();
    m_missingAtLoad = false;
    m_loadProblem = CredentialProblem::None;
    // Unset means the store's proxy password stays unknown until AwaitSecrets hears back.
    m_heldProxyPassword.reset();
    QString email, password;
    bool haveEmail = false, havePassword = false;
    if (auto v = key.readString(N("Email"))) {
        email = *v;
        haveEmail = true;
    }
    if (auto v = key.readString(N("Password")); v && !v->isEmpty()) {
        // A password left in the file in clear text by an older store: used once, and
        // moved to the credential store by the next save.
        password = *v;
        havePassword = true;
    }
    // The session account is changed only for the values present, so an absent Email keeps
    // whatever the account already held.
    if (haveEmail || havePassword) {
        std::lock_guard lock(*m_t.account.lock);
        if (haveEmail)
            *m_t.account.email = email;
        if (havePassword)
            *m_t.account.password = password;
    }
    {
        // Snapshot of the account password after the load; AwaitSecrets compares against it.
        std::lock_guard lock(*m_t.account.lock);
        m_loadedPassword = *m_t.account.password;
    }
    readInto(key.readBool(N("AutoDetectLanguage")), o.AutoDetectLanguage);
    readInto(key.readString(N("CurrentLang")), o.CurrentLang);
    readInto(key.readBool(N("Autorun")), o.Autorun);
    // The autostart entry's actual state replaces the stored switch just read.
    o.Autorun = IsAutorunSet();
    readInto(key.readBool(N("AutoUpdate")), o.AutoUpdate);
    readInto(key.readBool(N("ShowDemoGraphics")), o.ShowDemographics);
    readInto(key.readBool(N("ShowLastMsg")), o.ShowLastMsg);
    const std::pair<const char *, QString *> demographics[] = {{"Gender", &d.Gender},
                                                               {"Age", &d.Age},
                                                               {"Education", &d.Education},
                                                               {"AnnualHouseHold", &d.Income}};
    // If any of the four demographic values is missing, ShowDemographics is turned on, whatever
    // was stored for it.
    for (const auto &[name, field] : demographics) {
        if (auto v = key.readString(N(name)))
            *field = *v;
        else
            o.ShowDemographics = true;
    }
    readInto(key.readBool(N("AutoClearHistory")), o.AutoClearHistory);
    readInto(key.readBool(N("Turnoffnotify")), o.TurnOffNotify);
    readInto(key.readBool(N("RememberWindowSize")), o.RememberWindowSize);
    readInto(key.readBool(N("RememberMainWindowSize")), o.RememberMainWindowSize);
    readInto(key.readBool(N("DisableChatLog")), o.DisableChatLog);
    readInto(key.readBool(N("AddTimeStamp")), o.AddTimeStamp);
    readInto(key.readBool(N("AddDateStamp")), o.AddDateStamp);
    readInto(key.readBool(N("DisableEmoticon")), o.DisableEmoticon);
    readInto(key.readBool(N("SortList")), o.SortList);
    readInto(key.readBool(N("ShowGroup")), o.ShowGroup);
    readInto(key.readBool(N("hideoffline")), o.HideOffline);
    readFont(key, kSendFont, o.SendFont);
    readFont(key, kSendTitleFont, o.SendTitleFont);
    readFont(key, kRcvFont, o.RcvFont);
    readFont(key, kRcvTitleFont, o.RcvTitleFont);
    readInto(key.readBool(N("remindOptionUpdate")), o.RemindOptionUpdate);
    readInto(key.readBool(N("isSoundMessage")), o.IsSoundMessage);
    readInto(key.readBool(N("isSoundSignin")), o.IsSoundSignin);
    readInto(key.readString(N("SoundMessage")), o.SoundMessage);
    readInto(key.readString(N("SoundSignin")), o.SoundSignin);
    readInto(key.readString(N("StatusPrivacy")), o.StatusPrivacy);
    readInto(key.readBool(N("isSoundStatus")), o.IsSoundStatus);
    // Bold and italic are stored only for the two title fonts, under names of their own that
    // readFont does not cover.
    readInto(key.readBool(N("isRcvBold")), o.RcvTitleFont.Bold);
    readInto(key.readBool(N("isRcvItalic")), o.RcvTitleFont.Italic);
    readInto(key.readBool(N("isSendBold")), o.SendTitleFont.Bold);
    readInto(key.readBool(N("isSendItalic")), o.SendTitleFont.Italic);
    readInto(key.readBool(N("isShowAnncounce")), o.IsShowAnnounce);
    readInto(key.readBool(N("isDesktopNotify")), o.DesktopNotify);
    readInto(key.readBool(N("isCheckSpelling")), o.CheckSpelling);
    readInto(key.readString(N("SpellLanguage")), o.SpellLanguage);
    readInto(key.readBool(N("isUsingProxy")), o.SavedUseProxy);
    readInto(key.readString(N("ProxyHost")), o.SavedProxyHost);
    readInto(key.readString(N("ProxyPort")), o.SavedProxyPort);
    readInto(key.readString(N("ProxyUserName")), o.SavedProxyUserName);
    readInto(key.readString(N("ProxyPassword")), o.SavedProxyPassword);
    // The saved proxy password as the registry gave it; AwaitSecrets uses it to tell whether the
    // password was edited before the store answered.
    m_loadedProxyPassword = o.SavedProxyPassword;
    // The credential store is asked only when the settings name something it may hold: a
    // remembered e-mail address or a proxy. A first start (or a user who never kept anything)
    // leaves the keyring alone: no unlock prompt, and its libraries are not even loaded.
    const bool proxySet =
        o.SavedUseProxy || !o.SavedProxyHost.isEmpty() || !o.SavedProxyUserName.isEmpty();
    // A proxy that is only filled in (host or user name) still starts the read below, but sign-in
    // does not wait for it.
    m_signInNeedsSecrets = m_credentials && (!email.isEmpty() || o.SavedUseProxy);
    if (m_credentials && (!email.isEmpty() || proxySet)) {
        // The task captures the credential pointer and the e-mail by value and touches no member
        // of this object, so it can run on its own thread. AwaitSecrets collects its result.
        m_secrets = std::async(std::launch::async, [credentials = m_credentials, email] {
            Secrets found;
            found.email = email;
            if (!email.isEmpty())
                found.password = credentials->read(AccountSecretKey(email));
            // Taken between the two reads, so it describes the account lookup rather than the
            // proxy lookup.
            found.problem = credentials->lastProblem();
            found.proxyPassword = credentials->read(ProxySecretKey());
            return found;
        });
    }
    readInto(key.readInteger(N("ProxyType")), o.SavedProxyType);
    readInto(key.readInteger(N("StatusInterval")), o.StatusInterval);

    // As the last step, the proxy in force starts as a copy of the saved one.
    ApplySavedProxy(o);
    d.Language = m_locale.languageName;
    d.Country = m_locale.countryName;
}

void OptionsStore::saveSecrets(bool remember)
{
    QString email, password;
    {
        std::lock_guard lock(*m_t.account.lock);
        email = *m_t.account.email;
        password = *m_t.account.password;
    }
    // The account is copied under its lock first. Without a credential store, nothing else
    // happens.
    if (!m_credentials)
        return;
    // Every request can make a locked keyring ask for its password: only a change is handed
    // over, and a store that refused or did not answer is not asked again for the same.
    const bool keep = remember && !email.isEmpty() && !password.isEmpty();
    // Compared through AccountSecretKey, so addresses that differ only in case count as one
    // account.
    const bool sameAccount = !m_rememberedEmail.isEmpty() &&
                             AccountSecretKey(m_rememberedEmail) == AccountSecretKey(email);
    if (keep) {
        // Only a new account or a changed password is written. An old account under a different
        // key is removed first, so the store keeps a single remembered password.
        if (!sameAccount || m_rememberedPassword != password) {
            if (!m_rememberedEmail.isEmpty() && !sameAccount)
                m_credentials->remove(AccountSecretKey(m_rememberedEmail));
            m_credentials->write(AccountSecretKey(email), password);
            m_rememberedEmail = email;
            m_rememberedPassword = password;
            m_missingAtLoad = false;
        }
    } else if (!m_rememberedEmail.isEmpty() || (m_lastRemember && !remember && !email.isEmpty())) {
        // "Remember" turned off (or the password emptied): what the store holds goes.
        m_credentials->remove(
            AccountSecretKey(m_rememberedEmail.isEmpty() ? email : m_rememberedEmail));
        m_rememberedEmail.clear();
        m_rememberedPassword.clear();
    }
    // Kept for the next save, where the turn-off case above needs the previous switch.
    m_lastRemember = remember;
    const QString proxyPassword = m_t.options->SavedProxyPassword;
    // m_heldProxyPassword is optional; while it is unknown it differs from every string, so the
    // current value is handled once. An empty value then writes nothing and only records that the
    // store holds none.
    if (m_heldProxyPassword != proxyPassword) {
        if (!proxyPassword.isEmpty())
            m_credentials->write(ProxySecretKey(), proxyPassword);
        else if (m_heldProxyPassword && !m_heldProxyPassword->isEmpty())
            m_credentials->remove(ProxySecretKey());
        m_heldProxyPassword = proxyPassword;
    }
}

void OptionsStore::SaveOptions()
{
    // The credential read is finished first, so saveSecrets compares against what the store really
    // holds. Both password values are always written empty, and the three list-view switches are
    // also copied into the account's own subkey.
    AwaitSecrets();
    const TOption &o = *m_t.options;
    const TDemographic &d = *m_t.demographics;
    RegistryKey key(m_registry);
    if (!key.openKey(kSettingsKey, true))
        return;
    QString email;
    {
        std::lock_guard lock(*m_t.account.lock);
        email = *m_t.account.email;
    }
    key.writeBool(N("Auto signin"), o.AutoSignin);
    key.writeBool(N("Remember signin"), o.RememberSignin);
    // The passwords themselves go to the credential store; these values stay empty.
    key.writeString(N("Email"), o.RememberSignin ? email : QString());
    key.writeString(N("Password"), QString());
    key.writeBool(N("AutoDetectLanguage"), o.AutoDetectLanguage);
    key.writeString(N("CurrentLang"), o.CurrentLang);
    key.writeBool(N("Autorun"), o.Autorun);
    key.writeBool(N("AutoUpdate"), o.AutoUpdate);
    key.writeBool(N("ShowDemoGraphics"), o.ShowDemographics);
    key.writeBool(N("ShowLastMsg"), o.ShowLastMsg);
    key.writeString(N("Gender"), d.Gender);
    key.writeString(N("Age"), d.Age);
    key.writeString(N("Education"), d.Education);
    key.writeString(N("AnnualHouseHold"), d.Income);
    key.writeBool(N("AutoClearHistory"), o.AutoClearHistory);
    key.writeBool(N("Turnoffnotify"), o.TurnOffNotify);
    key.writeBool(N("DisableChatLog"), o.DisableChatLog);
    key.writeBool(N("RememberwindowSize"), o.RememberWindowSize);
    key.writeBool(N("RememberMainWindowSize"), o.RememberMainWindowSize);
    key.writeBool(N("AddTimeStamp"), o.AddTimeStamp);
    key.writeBool(N("AddDateStamp"), o.AddDateStamp);
    key.writeBool(N("DisableEmoticon"), o.DisableEmoticon);
    writeFont(key, kSendFont, o.SendFont);
    writeFont(key, kRcvFont, o.RcvFont);
    writeFont(key, kSendTitleFont, o.SendTitleFont);
    writeFont(key, kRcvTitleFont, o.RcvTitleFont);
    key.writeString(N("SoundMessage"), o.SoundMessage);
    key.writeString(N("SoundSignin"), o.SoundSignin);
    key.writeString(N("StatusPrivacy"), o.StatusPrivacy);
    key.writeBool(N("isSoundStatus"), o.IsSoundStatus);
    key.writeBool(N("isSoundMessage"), o.IsSoundMessage);
    key.writeBool(N("isSoundSignin"), o.IsSoundSignin);
    key.writeBool(N("isRcvBold"), o.RcvTitleFont.Bold);
    key.writeBool(N("isRcvItalic"), o.RcvTitleFont.Italic);
    key.writeBool(N("isSendBold"), o.SendTitleFont.Bold);
    key.writeBool(N("isSendItalic"), o.SendTitleFont.Italic);
    key.writeBool(N("isShowAnncounce"), o.IsShowAnnounce);
    key.writeBool(N("isDesktopNotify"), o.DesktopNotify);
    key.writeBool(N("isCheckSpelling"), o.CheckSpelling);
    key.writeString(N("SpellLanguage"), o.SpellLanguage);
    key.writeBool(N("isUsingProxy"), o.SavedUseProxy);
    key.writeString(N("ProxyHost"), o.SavedProxyHost);
    key.writeString(N("ProxyPort"), o.SavedProxyPort);
    key.writeString(N("ProxyUserName"), o.SavedProxyUserName);
    key.writeString(N("ProxyPassword"), QString());
    key.writeInteger(N("ProxyType"), o.SavedProxyType);
    key.writeInteger(N("StatusInterval"), o.StatusInterval);
    key.writeBool(N("hideoffline"), o.HideOffline);
    key.writeBool(N("SortList"), o.SortList);
    key.writeBool(N("ShowGroup"), o.ShowGroup);
    key.writeBool(N("remindOptionUpdate"), o.RemindOptionUpdate);
    // Closed before the same object opens the account subkey.
    key.closeKey();

    // Runs only with an e-mail in the session. A failed open skips this copy but not the
    // credential step.
    if (!email.isEmpty() && key.openKey(accountKeyPath(email), true)) {
        key.writeBool(N("hideoffline"), o.HideOffline);
        key.writeBool(N("SortList"), o.SortList);
        key.writeBool(N("ShowGroup"), o.ShowGroup);
        key.closeKey();
    }
    saveSecrets(o.RememberSignin);
}

void OptionsStore::LoadAccountView()
{
    TOption &o = *m_t.options;
    // Starts from the list defaults each time, so an account without its own subkey or values does
    // not inherit the previous account's view.
    o.SortList = true;
    o.ShowGroup = false;
    o.HideOffline = false;
    QString email;
    {
        std::lock_guard lock(*m_t.account.lock);
        email = *m_t.account.email;
    }
    if (email.isEmpty())
        return;
    RegistryKey key(m_registry);
    if (!key.openKeyReadOnly(accountKeyPath(email)))
        return;
    readInto(key.readBool(N("SortList")), o.SortList);
    readInto(key.readBool(N("ShowGroup")), o.ShowGroup);
    readInto(key.readBool(N("hideoffline")), o.HideOffline);
}

bool OptionsStore::IsAutorunSet() { return m_autostart.isSet(); }

void OptionsStore::SetAutorun(bool on) { m_autostart.set(on); }

// The answer is stored under a value named by the e-mail itself, and a found answer also sets
// PostUsageStatus. A settings key that cannot be opened means asking again.
bool OptionsStore::NeedsPromotionQuestion(const QString &email)
{
    RegistryKey key(m_registry);
    if (!key.openKey(kSettingsKey, true))
        return true;
    // A value that cannot be read as a switch counts as no answer: the question comes again.
    if (auto v = key.readBool(email)) {
        m_t.options->PostUsageStatus = *v;
        return false;
    }
    return true;
}

void OptionsStore::StorePromotionAnswer(const QString &email, bool post)
{
    RegistryKey key(m_registry);
    if (key.openKey(kSettingsKey, true))
        key.writeBool(email, post);
}

// Writes m_today() under 'Lastday' plus the e-mail; WasAnnouncedToday compares the stored date
// with m_today().
void OptionsStore::MarkAnnouncedToday(const QString &email)
{
    RegistryKey key(m_registry);
    if (key.openKey(kSettingsKey, true))
        key.writeDate(QStringLiteral("Lastday") + email, m_today());
}

// A missing key or an unreadable date counts as not announced today.
bool OptionsStore::WasAnnouncedToday(const QString &email)
{
    RegistryKey key(m_registry);
    if (!key.openKeyReadOnly(kSettingsKey))
        return false;
    auto d = key.readDate(QStringLiteral("LastDay") + email);
    return d && *d == m_today();
}

void OptionsStore::saveSize(const char *widthName, const char *heightName, int width, int height)
{
    RegistryKey key(m_registry);
    if (!key.openKey(kSettingsKey, true))
        return;
    key.writeInteger(N(widthName), width);
    key.writeInteger(N(heightName), height);
}

// A missing key or value reads as 0, so QSize(0, 0) comes back when nothing was saved.
QSize OptionsStore::loadSize(const char *widthName, const char *heightName)
{
    RegistryKey key(m_registry);
    if (!key.openKeyReadOnly(kSettingsKey))
        return QSize(0, 0);
    return QSize(key.readInteger(N(widthName)).value_or(0),
                 key.readInteger(N(heightName)).value_or(0));
}

// The chat window and the main window each have their own pair of value names.
void OptionsStore::SaveChatWindowSize(int width, int height)
{
    saveSize("iwidth", "iHeight", width, height);
}
void OptionsStore::SaveMainWindowSize(int width, int height)
{
    saveSize("mwidth", "mHeight", width, height);
}
QSize OptionsStore::LoadChatWindowSize() { return loadSize("iwidth", "iHeight"); }
QSize OptionsStore::LoadMainWindowSize() { return loadSize("mwidth", "mHeight"); }

// An absent value gives an empty string.
QString OptionsStore::readString(RegistryKey &key, const char *name)
{
    return key.readString(N(name)).value_or(QString());
}

QString OptionsStore::ReadPlayerSong()
{
    RegistryKey key(m_registry);
    key.openKeyReadOnly(kSettingsKey);
    return readString(key, "WMPSong");
}

QString OptionsStore::ReadInstalledVersion()
{
    RegistryKey key(m_registry);
    key.openKeyReadOnly(kSettingsKey);
    return readString(key, "Version");
}

}  // namespace parloo
