/*
 * Tests for OptionsStore, which loads and saves an options record, the demographic answers and the
 * account's e-mail and password against a registry-style store, a credential store for secrets and
 * an autostart entry. The fixture builds each store over in-memory registry and credential stores,
 * with a fixed detected locale and a clock that returns the fixture's date, so each test can seed
 * values with put, run a load or save, and inspect what was written. The first group checks
 * defaults, the exact write sequence, round trips, where secrets go, reading older files, skipping
 * values of the wrong type, per-account views, autorun, per-account marks and window sizes. A
 * second group swaps in credential stores that block or count requests, to check that settings
 * arrive without waiting for secrets, that typed secrets beat late answers, and that the
 * credential store is asked only when a secret changes.
 */
#include "platform/Autostart.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryKey.h"
#include "platform/RegistryStore.h"
#include "session/Session.h"
#include "settings/OptionsStore.h"

#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <gtest/gtest.h>

using namespace parloo;

namespace {

// Used as the saved "Email", as the name of the per-account subkey under kSettingsKey, and as the
// argument to AccountSecretKey.
const QString kAccount = QStringLiteral("someone@example.com");

// Bundles pointers to the session's lock, e-mail and password, so the store reads and writes those
// session fields in place; the session must outlive any store built from it.
AccountCredentials Account(TSession &s) { return {&s.DataLock, &s.Email, &s.Password}; }

class OptionsStoreTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_dir exists before the autostart path is taken
    // from it, and m_store, declared last, is built after every member it is handed.
    OptionsStoreTest()
        : m_autostart(m_dir.filePath(QStringLiteral("autostart/parloo.desktop")),
                      QStringLiteral("/usr/bin/parloo")),
          m_store(makeStore(&m_options, &m_demographics, &m_session))
    {}

    // Every store made here shares the fixture's registry and autostart entry, and uses the
    // fixture's credential store unless another is passed. The locale supplies the first-start
    // language and country, and the clock lambda reads m_today on each call, so a test that
    // reassigns m_today moves the store's day.
    OptionsStore makeStore(TOption *o, TDemographic *d, TSession *s,
                           CredentialStore *credentials = nullptr)
    {
        return OptionsStore(m_registry, credentials ? credentials : &m_credentials, m_autostart,
                            DetectedLocale{QStringLiteral("French"), QStringLiteral("France")},
                            {o, d, Account(*s)}, [this] { return m_today; });
    }

    // Writes straight into the registry, bypassing the store, to seed values the way an existing
    // file would hold them.
    void put(const QString &name, const RegistryValue &v, const QString &key = kSettingsKey)
    {
        m_registry.setValue(key, name, v);
    }
    // Returns nullopt when the value is absent; callers dereference with -> and so rely on the
    // value being there.
    std::optional<RegistryValue> get(const QString &name, const QString &key = kSettingsKey)
    {
        return m_registry.value(key, name);
    }

    QTemporaryDir m_dir;
    MemoryRegistryStore m_registry;
    MemoryCredentialStore m_credentials;
    AutostartEntry m_autostart;
    TOption m_options;
    TDemographic m_demographics;
    TSession m_session;
    // The day the store's clock reports; tests reassign it to cross midnight.
    QDate m_today{2010, 6, 1};
    // Declared last so that its constructor arguments, all earlier members, are already built.
    OptionsStore m_store;
};

// A record with every stored field away from its default.
TOption changedOptions()
{
    TOption o;
    o.AutoDetectLanguage = true;
    o.AutoSignin = true;
    o.AutoUpdate = false;
    o.HideOffline = true;
    o.TurnOffNotify = true;
    o.RememberSignin = true;
    o.ShowDemographics = true;
    o.ShowLastMsg = false;
    o.AutoClearHistory = true;
    o.RememberMainWindowSize = false;
    o.RememberWindowSize = false;
    o.DisableChatLog = true;
    o.AddTimeStamp = false;
    o.AddDateStamp = false;
    o.SortList = false;
    o.ShowGroup = true;
    o.DisableEmoticon = true;
    o.SendFont = {QStringLiteral("Tahoma"), 0x123456, 12, false, false};
    o.RcvFont = {QStringLiteral("Verdana"), 0x654321, 14, false, false};
    o.SendTitleFont = {QStringLiteral("Courier New"), 0x00FF00, 9, true, false};
    o.RcvTitleFont = {QStringLiteral("Georgia"), 0x0000FF, 11, false, true};
    o.IsSoundMessage = false;
    o.IsSoundSignin = false;
    o.SoundMessage = QStringLiteral("/sounds/a.wav");
    o.SoundSignin = QStringLiteral("/sounds/b.wav");
    o.StatusPrivacy = QStringLiteral("40");
    o.CurrentLang = QStringLiteral("English.lang");
    o.IsSoundStatus = true;
    o.IsShowAnnounce = false;
    o.SavedUseProxy = true;
    o.SavedProxyHost = QStringLiteral("proxy.localhost");
    o.SavedProxyPort = QStringLiteral("3128");
    o.SavedProxyUserName = QStringLiteral("user");
    // A secret: it survives a round trip only where a credential store holds it, which is why the
    // file test below clears it before comparing.
    o.SavedProxyPassword = QStringLiteral("proxy secret");
    o.SavedProxyType = 2;
    o.StatusInterval = 4;
    o.RemindOptionUpdate = false;
    o.CheckSpelling = false;
    o.SpellLanguage = QStringLiteral("fr");
    return o;
}

// The stored switches, each under a name of its own.
const std::pair<bool TOption::*, const char *> kStoredFlags[] = {
    {&TOption::AutoDetectLanguage, "AutoDetectLanguage"},
    {&TOption::AutoSignin, "AutoSignin"},
    {&TOption::AutoUpdate, "AutoUpdate"},
    {&TOption::HideOffline, "HideOffline"},
    {&TOption::TurnOffNotify, "TurnOffNotify"},
    {&TOption::RememberSignin, "RememberSignin"},
    {&TOption::ShowDemographics, "ShowDemographics"},
    {&TOption::ShowLastMsg, "ShowLastMsg"},
    {&TOption::AutoClearHistory, "AutoClearHistory"},
    {&TOption::RememberMainWindowSize, "RememberMainWindowSize"},
    {&TOption::RememberWindowSize, "RememberWindowSize"},
    {&TOption::DisableChatLog, "DisableChatLog"},
    {&TOption::AddTimeStamp, "AddTimeStamp"},
    {&TOption::AddDateStamp, "AddDateStamp"},
    {&TOption::SortList, "SortList"},
    {&TOption::ShowGroup, "ShowGroup"},
    {&TOption::DisableEmoticon, "DisableEmoticon"},
    {&TOption::IsSoundMessage, "IsSoundMessage"},
    {&TOption::IsSoundSignin, "IsSoundSignin"},
    {&TOption::IsSoundStatus, "IsSoundStatus"},
    {&TOption::IsShowAnnounce, "IsShowAnnounce"},
    {&TOption::SavedUseProxy, "SavedUseProxy"},
    {&TOption::RemindOptionUpdate, "RemindOptionUpdate"},
};

// Compares only the fields the store persists; fields such as Autorun, PostUsageStatus and the
// proxy in force come from elsewhere on load and are left out.
void expectSameStored(const TOption &a, const TOption &b)
{
// Streams the field's name into the failure message, so a mismatch names the field that differs.
#define SAME(f) EXPECT_EQ(a.f, b.f) << #f
    SAME(AutoDetectLanguage);
    SAME(AutoSignin);
    SAME(AutoUpdate);
    SAME(HideOffline);
    SAME(TurnOffNotify);
    SAME(RememberSignin);
    SAME(ShowDemographics);
    SAME(ShowLastMsg);
    SAME(AutoClearHistory);
    SAME(RememberMainWindowSize);
    SAME(RememberWindowSize);
    SAME(DisableChatLog);
    SAME(AddTimeStamp);
    SAME(AddDateStamp);
    SAME(SortList);
    SAME(ShowGroup);
    SAME(DisableEmoticon);
    SAME(IsSoundMessage);
    SAME(IsSoundSignin);
    SAME(SoundMessage);
    SAME(SoundSignin);
    SAME(StatusPrivacy);
    SAME(CurrentLang);
    SAME(IsSoundStatus);
    SAME(IsShowAnnounce);
    SAME(SavedUseProxy);
    SAME(SavedProxyHost);
    SAME(SavedProxyPort);
    SAME(SavedProxyUserName);
    SAME(SavedProxyPassword);
    SAME(SavedProxyType);
    SAME(StatusInterval);
    SAME(RemindOptionUpdate);
    SAME(CheckSpelling);
    SAME(SpellLanguage);
    // Fonts are compared member by member through pointers; each tuple's name labels its failures.
    for (auto [fa, fb, name] : {std::tuple{&a.SendFont, &b.SendFont, "SendFont"},
                                std::tuple{&a.RcvFont, &b.RcvFont, "RcvFont"},
                                std::tuple{&a.SendTitleFont, &b.SendTitleFont, "SendTitleFont"},
                                std::tuple{&a.RcvTitleFont, &b.RcvTitleFont, "RcvTitleFont"}}) {
        EXPECT_EQ(fa->FontName, fb->FontName) << name;
        EXPECT_EQ(fa->Color, fb->Color) << name;
        EXPECT_EQ(fa->Size, fb->Size) << name;
        EXPECT_EQ(fa->Bold, fb->Bold) << name;
        EXPECT_EQ(fa->Italic, fb->Italic) << name;
    }
#undef SAME
}

}  // namespace

TEST_F(OptionsStoreTest, FirstStartGivesEveryDefault)
{
    m_options.AutoUpdate = false;  // whatever was there before is replaced
    // Loads over an empty registry and an empty credential store, as on a first start.
    m_store.LoadOptions();
    const TOption &o = m_options;
    EXPECT_FALSE(o.AutoDetectLanguage);
    EXPECT_FALSE(o.AutoSignin);
    EXPECT_FALSE(o.Autorun);
    EXPECT_TRUE(o.AutoUpdate);
    EXPECT_FALSE(o.HideOffline);
    EXPECT_FALSE(o.RememberSignin);
    EXPECT_TRUE(o.ShowDemographics);  // the four demographic values are absent
    EXPECT_TRUE(o.ShowLastMsg);
    EXPECT_TRUE(o.RememberMainWindowSize);
    EXPECT_TRUE(o.RememberWindowSize);
    EXPECT_TRUE(o.AddTimeStamp);
    EXPECT_TRUE(o.AddDateStamp);
    EXPECT_TRUE(o.SortList);
    EXPECT_FALSE(o.ShowGroup);
    EXPECT_EQ(o.SendFont.FontName, QStringLiteral("Arial"));
    EXPECT_EQ(o.SendFont.Color, 128);
    EXPECT_EQ(o.RcvFont.Color, 16711680);
    EXPECT_EQ(o.SendTitleFont.Color, 0);
    EXPECT_EQ(o.RcvTitleFont.Size, 10);
    EXPECT_TRUE(o.IsSoundMessage);
    EXPECT_TRUE(o.IsSoundSignin);
    EXPECT_TRUE(o.SoundMessage.endsWith(QStringLiteral("/Sounds/NewMessage.wav")));
    EXPECT_TRUE(o.SoundSignin.endsWith(QStringLiteral("/Sounds/SignIn.wav")));
    EXPECT_EQ(o.StatusPrivacy, QStringLiteral("80"));
    // Taken from the detected locale's language "French" with ".lang" appended.
    EXPECT_EQ(o.CurrentLang, QStringLiteral("French.lang"));
    EXPECT_TRUE(o.IsShowAnnounce);
    EXPECT_FALSE(o.UseProxy);
    EXPECT_EQ(o.StatusInterval, 1);
    EXPECT_TRUE(o.RemindOptionUpdate);
    EXPECT_TRUE(o.CheckSpelling);  // files from before the spell checker lack both values
    EXPECT_TRUE(o.SpellLanguage.isEmpty());
    // Language and country come from the DetectedLocale that makeStore passes, not from the
    // registry.
    EXPECT_EQ(m_demographics.Language, QStringLiteral("French"));
    EXPECT_EQ(m_demographics.Country, QStringLiteral("France"));
    EXPECT_TRUE(m_session.Email.isEmpty());
    // Nothing is written until the first save.
    EXPECT_TRUE(m_registry.keys().isEmpty());
    // Loading alone never writes or commits anything.
    EXPECT_EQ(m_registry.commitCount(), 0);
}

TEST_F(OptionsStoreTest, SaveWritesExactlyTheNamesTypesAndOrder)
{
    // With an e-mail set, the save also writes the three view switches under that account's own
    // subkey.
    m_session.Email = kAccount;
    m_session.Password = QStringLiteral("secret");
    m_options.RememberSignin = true;
    m_store.SaveOptions();

    using T = RegistryType;
    // Names are compared exactly, case included, so each spelling here is the one the store must
    // write. The proxy and account passwords appear as String values even though, as a later test
    // shows, their text is emptied.
    const std::pair<const char *, T> expected[] = {
        {"Auto signin", T::Dword},
        {"Remember signin", T::Dword},
        {"Email", T::String},
        {"Password", T::String},
        {"AutoDetectLanguage", T::Dword},
        {"CurrentLang", T::String},
        {"Autorun", T::Dword},
        {"AutoUpdate", T::Dword},
        {"ShowDemoGraphics", T::Dword},
        {"ShowLastMsg", T::Dword},
        {"Gender", T::String},
        {"Age", T::String},
        {"Education", T::String},
        {"AnnualHouseHold", T::String},
        {"AutoClearHistory", T::Dword},
        {"Turnoffnotify", T::Dword},
        {"DisableChatLog", T::Dword},
        {"RememberwindowSize", T::Dword},
        {"RememberMainWindowSize", T::Dword},
        {"AddTimeStamp", T::Dword},
        {"AddDateStamp", T::Dword},
        {"DisableEmoticon", T::Dword},
        {"SendFontName", T::String},
        {"SendFontColor", T::Dword},
        {"SendFontSize", T::Dword},
        {"RcvFontName", T::String},
        {"RcvFontColor", T::Dword},
        {"RcvFontSize", T::Dword},
        {"SendTitleFontName", T::String},
        {"SendTitleFontColor", T::Dword},
        {"SendTitleFontSize", T::Dword},
        {"RcvTitleFontName", T::String},
        {"RcvTitleFontColor", T::Dword},
        {"RcvTitleFontSize", T::Dword},
        {"SoundMessage", T::String},
        {"SoundSignin", T::String},
        {"StatusPrivacy", T::String},
        {"isSoundStatus", T::Dword},
        {"isSoundMessage", T::Dword},
        {"isSoundSignin", T::Dword},
        {"isRcvBold", T::Dword},
        {"isRcvItalic", T::Dword},
        {"isSendBold", T::Dword},
        {"isSendItalic", T::Dword},
        {"isShowAnncounce", T::Dword},
        {"isDesktopNotify", T::Dword},
        {"isCheckSpelling", T::Dword},
        {"SpellLanguage", T::String},
        {"isUsingProxy", T::Dword},
        {"ProxyHost", T::String},
        {"ProxyPort", T::String},
        {"ProxyUserName", T::String},
        {"ProxyPassword", T::String},
        {"ProxyType", T::Dword},
        {"StatusInterval", T::Dword},
        {"hideoffline", T::Dword},
        {"SortList", T::Dword},
        {"ShowGroup", T::Dword},
        {"remindOptionUpdate", T::Dword},
        // then the account's own view
        {"hideoffline", T::Dword},
        {"SortList", T::Dword},
        {"ShowGroup", T::Dword},
    };
    // writeLog records every setValue in call order, with its key, name and type.
    const auto log = m_registry.writeLog();
    // Asserted rather than expected so the indexed loop below never reads past the table.
    ASSERT_EQ(log.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].name, QLatin1String(expected[i].first)) << i;
        EXPECT_EQ(log[i].type, expected[i].second) << expected[i].first;
        // The table has 62 rows; indices 59 to 61, the last three, must go to kSettingsKey
        // followed by a backslash and the account, all others to kSettingsKey itself.
        EXPECT_EQ(log[i].key, i < log.size() - 3 ? kSettingsKey : kSettingsKey + u'\\' + kAccount)
            << expected[i].first;
    }
}

TEST_F(OptionsStoreTest, SavedValuesComeBackAtTheNextStart)
{
    m_options = changedOptions();
    m_demographics.Gender = QStringLiteral("female");
    m_demographics.Age = QStringLiteral("25-34");
    m_demographics.Education = QStringLiteral("College/University Degree");
    m_demographics.Income = QStringLiteral("$50,000 to $74,999");
    m_session.Email = kAccount;
    m_session.Password = QStringLiteral("secret");
    m_store.SaveOptions();

    TOption loaded;
    TDemographic demographics;
    TSession session;
    // Fresh records and a new store over the same registry and credential store stand for the next
    // start of the program.
    OptionsStore store = makeStore(&loaded, &demographics, &session);
    store.LoadOptions();
    expectSameStored(changedOptions(), loaded);
    EXPECT_EQ(demographics.Gender, QStringLiteral("female"));
    EXPECT_EQ(demographics.Income, QStringLiteral("$50,000 to $74,999"));
    EXPECT_EQ(session.Email, kAccount);
    // Comes back because changedOptions turns RememberSignin on and the fixture's credential store
    // holds the secret.
    EXPECT_EQ(session.Password, QStringLiteral("secret"));
    // The proxy in force is the saved one after a load.
    EXPECT_TRUE(loaded.UseProxy);
    EXPECT_EQ(loaded.ProxyHost, QStringLiteral("proxy.localhost"));
    EXPECT_EQ(loaded.ProxyPort, QStringLiteral("3128"));
    EXPECT_EQ(loaded.ProxyUserName, QStringLiteral("user"));
    EXPECT_EQ(loaded.ProxyPassword, QStringLiteral("proxy secret"));
    EXPECT_EQ(loaded.ProxyType, 2);

    // One switch apart from all the others, in turn: two switches whose names are crossed, or
    // one saved from another, come back wrong.
    for (const bool others : {false, true}) {
        for (const auto &[odd, oddName] : kStoredFlags) {
            SCOPED_TRACE(std::string(oddName) + (others ? " off, the rest on" : " on, the rest off"));
            m_options = changedOptions();
            for (const auto &[flag, name] : kStoredFlags)
                m_options.*flag = flag == odd ? !others : others;
            m_store.SaveOptions();
            TOption back;
            // A temporary store loads into a fresh record, so nothing from the previous round can
            // leak into the result.
            makeStore(&back, &demographics, &session).LoadOptions();
            for (const auto &[flag, name] : kStoredFlags)
                EXPECT_EQ(back.*flag, flag == odd ? !others : others) << name;
        }
    }
}

TEST_F(OptionsStoreTest, SecretsGoToTheCredentialStoreOnly)
{
    // remember sets RememberSignin, reachable decides whether the credential store accepts
    // anything, and the last two are the expected outcome for the e-mail and the account password.
    struct Row {
        const char *what;
        bool remember;
        bool reachable;
        bool emailKept;
        bool passwordKept;
    };
    const Row rows[] = {
        {"remembered", true, true, true, true},
        {"not remembered", false, true, false, false},
        {"no credential store", true, false, true, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        MemoryRegistryStore registry;
        MemoryCredentialStore credentials;
        // An unreachable store refuses every write, so no secret reaches it during the save.
        credentials.setReachable(r.reachable);
        TOption options;
        TDemographic demographics;
        TSession session;
        options.RememberSignin = r.remember;
        options.SavedProxyHost = QStringLiteral("proxy.example");
        options.SavedProxyPassword = QStringLiteral("proxy secret");
        session.Email = kAccount;
        session.Password = QStringLiteral("account secret");
        OptionsStore(registry, &credentials, m_autostart, {},
                     {&options, &demographics, Account(session)})
            .SaveOptions();

        // No secret in the settings file, whatever happens.
        EXPECT_EQ(registry.value(kSettingsKey, QStringLiteral("Password"))->text, QString());
        // The proxy password is blanked in the settings just like the account password.
        EXPECT_EQ(registry.value(kSettingsKey, QStringLiteral("ProxyPassword"))->text, QString());
        // All three secrets used here contain "secret", so this catches any of them leaking
        // anywhere in the whole export.
        EXPECT_FALSE(registry.exportText().contains(QStringLiteral("secret")));
        // The e-mail follows RememberSignin only; it is kept even when the credential store could
        // not be reached.
        EXPECT_EQ(registry.value(kSettingsKey, QStringLiteral("Email"))->text,
                  r.emailKept ? kAccount : QString());
        // Reachable again for the checks and the load, so whatever is missing was never written
        // rather than merely unreadable now.
        credentials.setReachable(true);
        // The account entry exists only when remember is on and the store was reachable at save
        // time.
        EXPECT_EQ(credentials.secrets().contains(OptionsStore::AccountSecretKey(kAccount)),
                  r.passwordKept);

        TOption loadedOptions;
        TSession loaded;
        OptionsStore(registry, &credentials, m_autostart, {},
                     {&loadedOptions, &demographics, Account(loaded)})
            .LoadOptions();
        EXPECT_EQ(loaded.Email, r.emailKept ? kAccount : QString());
        EXPECT_EQ(loaded.Password, r.passwordKept ? QStringLiteral("account secret") : QString());
        // The proxy password depends only on reachability: it is kept even in the not-remembered
        // row.
        EXPECT_EQ(loadedOptions.SavedProxyPassword,
                  r.reachable ? QStringLiteral("proxy secret") : QString());
    }
}

TEST_F(OptionsStoreTest, TurningRememberOffForgetsTheStoredPassword)
{
    m_session.Email = kAccount;
    m_session.Password = QStringLiteral("account secret");
    m_options.RememberSignin = true;
    m_store.SaveOptions();
    ASSERT_TRUE(m_credentials.secrets().contains(OptionsStore::AccountSecretKey(kAccount)));
    m_options.RememberSignin = false;
    // Cleared so that no proxy secret is written, leaving the account entry as the only thing that
    // could remain.
    m_options.SavedProxyPassword.clear();
    m_store.SaveOptions();
    EXPECT_TRUE(m_credentials.secrets().isEmpty());
}

TEST_F(OptionsStoreTest, AClearTextPasswordFromAnOlderFileIsUsedAndMovedOut)
{
    // Seeds an older style file that keeps the password as clear text in the settings key.
    put(QStringLiteral("Remember signin"), RegistryValue::fromDword(1));
    put(QStringLiteral("Email"), RegistryValue::fromString(kAccount));
    put(QStringLiteral("Password"), RegistryValue::fromString(QStringLiteral("old secret")));
    m_store.LoadOptions();
    // The clear-text value is taken up on load.
    EXPECT_EQ(m_session.Password, QStringLiteral("old secret"));
    m_store.SaveOptions();
    // The next save blanks it in the settings and moves it into the credential store under the
    // account's key.
    EXPECT_EQ(get(QStringLiteral("Password"))->text, QString());
    EXPECT_EQ(m_credentials.secrets().value(OptionsStore::AccountSecretKey(kAccount)),
              QStringLiteral("old secret"));
}

TEST_F(OptionsStoreTest, RememberWindowSizeIsOneValueWhateverItsCase)
{
    m_options.RememberWindowSize = false;
    m_store.SaveOptions();
    // Saved only under the lower-case-w name; no second value with the other spelling is created.
    EXPECT_TRUE(m_registry.valueNames(kSettingsKey).contains(QStringLiteral("RememberwindowSize")));
    EXPECT_FALSE(
        m_registry.valueNames(kSettingsKey).contains(QStringLiteral("RememberWindowSize")));
    // Set to true in memory so that reading back false proves the load uses the same lower-case-w
    // name the save wrote.
    m_options.RememberWindowSize = true;
    m_store.LoadOptions();
    EXPECT_FALSE(m_options.RememberWindowSize);
}

TEST_F(OptionsStoreTest, AValueOfAnotherTypeIsSkippedAndTheLoadGoesOn)
{
    struct Row {
        const char *name;
        RegistryValue wrong;
        std::function<bool(const TOption &)> keptDefault;
    };
    // Each row stores a value whose type differs from the one the store expects, for example the
    // string "1" under "Auto signin"; it must be ignored and AutoSignin must keep its false
    // default.
    const Row rows[] = {
        {"Auto signin", RegistryValue::fromString(QStringLiteral("1")),
         [](const TOption &o) { return !o.AutoSignin; }},
        {"AutoUpdate", RegistryValue::fromString(QStringLiteral("0")),
         [](const TOption &o) { return o.AutoUpdate; }},
        {"CurrentLang", RegistryValue::fromDword(1),
         [](const TOption &o) { return o.CurrentLang == QStringLiteral("French.lang"); }},
        {"SendFontColor", RegistryValue::fromString(QStringLiteral("red")),
         [](const TOption &o) { return o.SendFont.Color == 128; }},
        {"ProxyType", RegistryValue::fromBinary(QByteArray(8, '\0')),
         [](const TOption &o) { return o.SavedProxyType == 0; }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        MemoryRegistryStore registry;
        registry.setValue(kSettingsKey, QLatin1String(r.name), r.wrong);
        // Values before and after it in the load order.
        registry.setValue(kSettingsKey, QStringLiteral("Remember signin"),
                          RegistryValue::fromDword(1));
        registry.setValue(kSettingsKey, QStringLiteral("StatusInterval"),
                          RegistryValue::fromDword(3));
        registry.setValue(kSettingsKey, QStringLiteral("isShowAnncounce"),
                          RegistryValue::fromDword(0));
        TOption o;
        TDemographic d;
        TSession s;
        // No credential store at all, and a locale with French and an empty country, so
        // CurrentLang's default is "French.lang".
        OptionsStore(registry, nullptr, m_autostart, {QStringLiteral("French"), {}},
                     {&o, &d, Account(s)})
            .LoadOptions();
        // The bad value is ignored, while the three good neighbours below are still read, so the
        // load went on past it.
        EXPECT_TRUE(r.keptDefault(o));
        EXPECT_TRUE(o.RememberSignin);
        EXPECT_EQ(o.StatusInterval, 3);
        EXPECT_FALSE(o.IsShowAnnounce);
    }
}

TEST_F(OptionsStoreTest, AnAccountsOwnViewOverridesTheMainKey)
{
    // The main key's view: SortList off, ShowGroup on, hideoffline on.
    put(QStringLiteral("SortList"), RegistryValue::fromDword(0));
    put(QStringLiteral("ShowGroup"), RegistryValue::fromDword(1));
    put(QStringLiteral("hideoffline"), RegistryValue::fromDword(1));
    const QString second = QStringLiteral("second@example.com");
    // The second account's subkey sets ShowGroup and hideoffline but leaves SortList out.
    put(QStringLiteral("ShowGroup"), RegistryValue::fromDword(1), kSettingsKey + u'\\' + second);
    put(QStringLiteral("hideoffline"), RegistryValue::fromDword(0), kSettingsKey + u'\\' + second);

    struct Row {
        QString email;
        bool sortList, showGroup, hideOffline;
    };
    // Where an account's key lacks a value, or the account has no key, or the e-mail is empty, the
    // view takes its defaults (SortList on, ShowGroup off, hideoffline off), not the main key's
    // values.
    const Row rows[] = {
        {second, true, true, false},  // its own key; SortList absent there
        {QStringLiteral("third@example.com"), true, false,
         false},  // no key of its own: the view's defaults
        {QString(), true, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.email.toStdString());
        // Reloaded each round so the main key's view is in place before the account's view is
        // applied over it.
        m_store.LoadOptions();
        EXPECT_FALSE(m_options.SortList);  // the main key's view
        m_session.Email = r.email;
        // Applies the subkey named by the session's current e-mail on top of what LoadOptions set.
        m_store.LoadAccountView();
        EXPECT_EQ(m_options.SortList, r.sortList);
        EXPECT_EQ(m_options.ShowGroup, r.showGroup);
        EXPECT_EQ(m_options.HideOffline, r.hideOffline);
    }
}

TEST_F(OptionsStoreTest, AutorunFollowsTheAutostartEntry)
{
    m_options.Autorun = true;
    m_store.SaveOptions();
    // Creates the autostart entry at m_autostart's path.
    m_store.SetAutorun(true);
    m_store.LoadOptions();
    EXPECT_TRUE(m_options.Autorun);
    EXPECT_TRUE(m_store.IsAutorunSet());
    // The entry removed by hand: "Autorun" still says true in the registry.
    QFile::remove(m_autostart.path());
    m_store.LoadOptions();
    // The registry still holds 1, but the loaded Autorun is false: on load it follows whether the
    // entry exists.
    EXPECT_EQ(get(QStringLiteral("Autorun"))->dword, 1u);
    EXPECT_FALSE(m_options.Autorun);
    m_store.SetAutorun(true);
    // Setting it and then clearing it leaves no entry behind.
    m_store.SetAutorun(false);
    EXPECT_FALSE(m_store.IsAutorunSet());
}

TEST_F(OptionsStoreTest, PromotionAnswerIsAskedOncePerAccount)
{
    EXPECT_TRUE(m_store.NeedsPromotionQuestion(kAccount));
    // Stores the answer for this account.
    m_store.StorePromotionAnswer(kAccount, true);
    m_options.PostUsageStatus = false;
    EXPECT_FALSE(m_store.NeedsPromotionQuestion(kAccount));
    // Asking again copies the stored answer into PostUsageStatus, which was reset to false just
    // before.
    EXPECT_TRUE(m_options.PostUsageStatus);
    EXPECT_FALSE(m_store.NeedsPromotionQuestion(
        QStringLiteral("SOMEONE@example.com")));  // names without case
    EXPECT_TRUE(m_store.NeedsPromotionQuestion(QStringLiteral("other@example.com")));
    // An answer that cannot be read counts as none.
    put(QStringLiteral("broken@example.com"), RegistryValue::fromString(QStringLiteral("yes")));
    EXPECT_TRUE(m_store.NeedsPromotionQuestion(QStringLiteral("broken@example.com")));
}

TEST_F(OptionsStoreTest, TheAnnouncedMarkHoldsForTheDayOnly)
{
    EXPECT_FALSE(m_store.WasAnnouncedToday(kAccount));
    m_today = QDate(2010, 6, 1);
    m_store.MarkAnnouncedToday(kAccount);
    // The mark is kept as binary bytes under "Lastday" followed by the e-mail, in
    // EncodeRegistryDate's form.
    EXPECT_EQ(get(QStringLiteral("Lastday") + kAccount)->bytes,
              EncodeRegistryDate(QDate(2010, 6, 1)));
    EXPECT_TRUE(m_store.WasAnnouncedToday(kAccount));
    EXPECT_FALSE(m_store.WasAnnouncedToday(QStringLiteral("other@example.com")));
    m_today = QDate(2010, 6, 2);  // midnight passed
    // Only the day written matters; once the clock reads the next day, the mark no longer counts.
    EXPECT_FALSE(m_store.WasAnnouncedToday(kAccount));
    m_store.MarkAnnouncedToday(kAccount);
    EXPECT_TRUE(m_store.WasAnnouncedToday(kAccount));
}

TEST_F(OptionsStoreTest, WindowSizesAndOutsideValues)
{
    // Absent sizes read as zero.
    EXPECT_EQ(m_store.LoadChatWindowSize(), QSize(0, 0));
    EXPECT_EQ(m_store.LoadMainWindowSize(), QSize(0, 0));
    m_store.SaveChatWindowSize(640, 480);
    m_store.SaveMainWindowSize(400, 900);
    EXPECT_EQ(m_store.LoadChatWindowSize(), QSize(640, 480));
    EXPECT_EQ(m_store.LoadMainWindowSize(), QSize(400, 900));
    // The chat window's width is kept as "iwidth" and the main window's height as "mHeight".
    EXPECT_EQ(get(QStringLiteral("iwidth"))->dword, 640u);
    EXPECT_EQ(get(QStringLiteral("mHeight"))->dword, 900u);
    m_registry.deleteValue(kSettingsKey, QStringLiteral("iHeight"));
    // Each dimension is read on its own: with the chat height deleted, the width 640 survives and
    // the height falls to 0.
    EXPECT_EQ(m_store.LoadChatWindowSize(), QSize(640, 0));

    // Absent values read as empty strings; present ones are returned as stored under "WMPSong" and
    // "version".
    EXPECT_EQ(m_store.ReadPlayerSong(), QString());
    EXPECT_EQ(m_store.ReadInstalledVersion(), QString());
    put(QStringLiteral("WMPSong"), RegistryValue::fromString(QStringLiteral("Artist - Title")));
    put(QStringLiteral("version"), RegistryValue::fromString(QStringLiteral("1.43")));
    EXPECT_EQ(m_store.ReadPlayerSong(), QStringLiteral("Artist - Title"));
    EXPECT_EQ(m_store.ReadInstalledVersion(), QStringLiteral("1.43"));
}

TEST_F(OptionsStoreTest, TheSavedProxyTakesEffectOnlyWhenApplied)
{
    // Loads over an empty registry, so no proxy is in force.
    m_store.LoadOptions();
    m_options.SavedUseProxy = true;
    m_options.SavedProxyHost = QStringLiteral("new.localhost");
    m_options.SavedProxyType = 1;
    EXPECT_FALSE(m_options.UseProxy);  // the session in progress keeps its proxy
    EXPECT_TRUE(m_options.ProxyHost.isEmpty());
    // Copies the saved proxy fields into the ones in force.
    ApplySavedProxy(m_options);
    EXPECT_TRUE(m_options.UseProxy);
    EXPECT_EQ(m_options.ProxyHost, QStringLiteral("new.localhost"));
    EXPECT_EQ(m_options.ProxyType, 1);
}

// A credential store that holds every read until it is opened, like a secret service that is
// still being started or waits for the user to unlock it.
class SlowCredentialStore : public CredentialStore {
public:
    // Wraps a memory store; only reads are held back, so writes and removals pass straight
    // through.
    explicit SlowCredentialStore(MemoryCredentialStore &inner) : m_inner(inner) {}
    // Counts the read and wakes any waitForARead before blocking until open(); the count includes
    // reads that have already passed.
    std::optional<QString> read(const QString &key) override
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        // The predicate copes with spurious wakeups and with open() having come before the read.
        m_changed.wait(lock, [this] { return m_open; });
        return m_inner.read(key);
    }
    bool write(const QString &key, const QString &secret) override
    {
        return m_inner.write(key, secret);
    }
    bool remove(const QString &key) override { return m_inner.remove(key); }
    // Reports success without waiting for anything.
    bool flush(int) override { return true; }
    CredentialProblem lastProblem() override { return m_inner.lastProblem(); }

    // Once opened the store stays open; every blocked and later read goes through.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // False when no read has started within the deadline.
    bool waitForARead()
    {
        std::unique_lock lock(m_mutex);
        // Ten-second deadline; returns at once if a read has already begun.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_waiting > 0; });
    }
    // The number of reads begun, blocked or finished; it only ever grows.
    int reads()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    MemoryCredentialStore &m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
};

// Runs `call` on a thread of its own: false when it has not returned within the deadline,
// waiting for the store's answer; the store is then opened so that the call can end.
bool ReturnsWithoutTheStore(SlowCredentialStore &store, const std::function<void()> &call)
{
    // std::async with launch::async runs the call on its own thread and returns a future for it.
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    // Opening first is needed: a call still blocked in read would otherwise keep done.wait()
    // waiting forever.
    store.open();
    done.wait();
    return false;
}

// Seeds the registry with a remembered account and the credential store with both secrets, so a
// load has something to fetch.
class LateSecretsTest : public OptionsStoreTest {
protected:
    LateSecretsTest()
    {
        put(QStringLiteral("Remember signin"), RegistryValue::fromDword(1));
        put(QStringLiteral("Email"), RegistryValue::fromString(kAccount));
        m_credentials.write(OptionsStore::AccountSecretKey(kAccount),
                            QStringLiteral("account secret"));
        m_credentials.write(OptionsStore::ProxySecretKey(), QStringLiteral("proxy secret"));
    }
    // Shares the fixture's records, but every credential read goes through m_slow and can be held.
    OptionsStore slowStore() { return makeStore(&m_options, &m_demographics, &m_session, &m_slow); }

    SlowCredentialStore m_slow{m_credentials};
};

TEST_F(LateSecretsTest, TheSettingsAreReadWithoutWaitingForTheSecrets)
{
    OptionsStore store = slowStore();
    // Returns although the credential store has not answered.
    ASSERT_TRUE(ReturnsWithoutTheStore(m_slow, [&] { store.BeginLoadOptions(); }));
    // If no read starts within the deadline, the comma expression opens the store, so nothing
    // stays blocked, and yields false to fail the assertion.
    ASSERT_TRUE(m_slow.waitForARead() || (m_slow.open(), false));
    EXPECT_EQ(m_session.Email, kAccount);
    EXPECT_TRUE(m_options.RememberSignin);
    EXPECT_TRUE(m_session.Password.isEmpty());
    m_slow.open();
    // Waits until the late answer has been filled into the session and options.
    store.AwaitSecrets();
    EXPECT_EQ(m_session.Password, QStringLiteral("account secret"));
    EXPECT_EQ(m_options.SavedProxyPassword, QStringLiteral("proxy secret"));
    // The proxy in force receives the late secret as well, not only the saved proxy fields.
    EXPECT_EQ(m_options.ProxyPassword, QStringLiteral("proxy secret"));
}

TEST_F(LateSecretsTest, ASaveBeforeTheAnswerKeepsTheStoredSecrets)
{
    OptionsStore store = slowStore();
    store.BeginLoadOptions();
    m_slow.open();
    // The save can come before the read's result has been filled in; the stored secrets must come
    // through it unchanged.
    store.SaveOptions();
    EXPECT_EQ(m_credentials.secrets().value(OptionsStore::AccountSecretKey(kAccount)),
              QStringLiteral("account secret"));
    EXPECT_EQ(m_credentials.secrets().value(OptionsStore::ProxySecretKey()),
              QStringLiteral("proxy secret"));
}

TEST_F(LateSecretsTest, WhatWasTypedBeforeTheAnswerWins)
{
    OptionsStore store = slowStore();
    store.BeginLoadOptions();
    m_options.SavedProxyPassword = QStringLiteral("typed proxy");
    {
        // Holds the session's lock because the background load may be writing the session at the
        // same time.
        std::lock_guard lock(m_session.DataLock);
        m_session.Password = QStringLiteral("typed account");
    }
    m_slow.open();
    store.SaveOptions();
    // A value typed before the answer is kept and stored; the late answer does not overwrite it.
    EXPECT_EQ(m_session.Password, QStringLiteral("typed account"));
    EXPECT_EQ(m_options.SavedProxyPassword, QStringLiteral("typed proxy"));
    EXPECT_EQ(m_credentials.secrets().value(OptionsStore::ProxySecretKey()),
              QStringLiteral("typed proxy"));
    EXPECT_EQ(m_credentials.secrets().value(OptionsStore::AccountSecretKey(kAccount)),
              QStringLiteral("typed account"));
}

TEST_F(LateSecretsTest, SigningInWaitsOnlyForSecretsItCanUse)
{
    struct Row {
        const char *what;
        bool rememberedEmail;
        bool proxyOn;
        bool waits;
    };
    const Row rows[] = {
        {"nothing remembered, no proxy", false, false, false},
        {"a remembered account", true, false, true},
        {"the saved proxy on", false, true, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        MemoryRegistryStore registry;
        // Only the e-mail is seeded, without "Remember signin", yet the row still expects the
        // store to be read.
        if (r.rememberedEmail)
            registry.setValue(kSettingsKey, QStringLiteral("Email"),
                              RegistryValue::fromString(kAccount));
        // The saved proxy switch decides whether the proxy secret is worth reading.
        registry.setValue(kSettingsKey, QStringLiteral("isUsingProxy"),
                          RegistryValue::fromDword(r.proxyOn ? 1 : 0));
        SlowCredentialStore slow(m_credentials);
        TOption options;
        TSession session;
        OptionsStore store(registry, &slow, m_autostart, {},
                           {&options, &m_demographics, Account(session)});
        store.BeginLoadOptions();
        if (r.waits)
            ASSERT_TRUE(slow.waitForARead() || (slow.open(), false));  // no hang on the way out
        if (!r.waits)
            EXPECT_TRUE(ReturnsWithoutTheStore(slow, [&] { store.AwaitSignInSecrets(); }));
        slow.open();
        store.AwaitSignInSecrets();
        // After the sign-in wait, the proxy password is filled in exactly in the rows that read
        // the store, even the account-only row.
        EXPECT_EQ(options.SavedProxyPassword.isEmpty(), !r.waits);
        store.AwaitSecrets();
        // With nothing that could be in it, the store is not asked at all.
        EXPECT_EQ(options.SavedProxyPassword,
                  r.waits ? QStringLiteral("proxy secret") : QString());
        // The store is read in every row that waits and never in the row that does not.
        EXPECT_EQ(slow.reads() == 0, !r.waits);
    }
}

TEST(StatusInterval, PeriodsInMilliseconds)
{
    // 0 gives 30 seconds; 1 and 5 give that many minutes.
    const std::pair<int, int> rows[] = {{0, 30000}, {1, 60000}, {5, 300000}};
    for (auto [interval, ms] : rows)
        EXPECT_EQ(StatusIntervalMs(interval), ms) << interval;
}

TEST(SettingsFile, OptionsSurviveTheRegistryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("registry.reg"));
    AutostartEntry autostart(dir.filePath(QStringLiteral("parloo.desktop")));
    TOption options = changedOptions();
    TDemographic d;
    TSession s;
    {
        FileRegistryStore registry(path);
        OptionsStore(registry, nullptr, autostart, {}, {&options, &d, Account(s)}).SaveOptions();
    }
    TOption loaded;
    FileRegistryStore registry(path);
    OptionsStore(registry, nullptr, autostart, {}, {&loaded, &d, Account(s)}).LoadOptions();
    options.SavedProxyPassword.clear();  // no credential store: not kept
    expectSameStored(options, loaded);
}

// Counts what the settings ask of the credential store: on a locked keyring each request can
// bring up its password prompt.
class CountingCredentialStore : public CredentialStore {
public:
    // Forwards each request to the memory store after counting it.
    explicit CountingCredentialStore(MemoryCredentialStore &inner) : m_inner(inner) {}
    std::optional<QString> read(const QString &key) override
    {
        ++reads;
        return m_inner.read(key);
    }
    bool write(const QString &key, const QString &secret) override
    {
        ++writes;
        return m_inner.write(key, secret);
    }
    bool remove(const QString &key) override
    {
        ++removes;
        return m_inner.remove(key);
    }
    bool flush(int) override { return true; }
    CredentialProblem lastProblem() override { return m_inner.lastProblem(); }
    // Public so tests read the counters directly.
    int reads = 0, writes = 0, removes = 0;

private:
    MemoryCredentialStore &m_inner;
};

TEST_F(OptionsStoreTest, TheCredentialStoreIsAskedOnlyWhatChanged)
{
    put(QStringLiteral("Remember signin"), RegistryValue::fromDword(1));
    put(QStringLiteral("Email"), RegistryValue::fromString(kAccount));
    m_credentials.write(OptionsStore::AccountSecretKey(kAccount), QStringLiteral("account secret"));
    CountingCredentialStore counting(m_credentials);
    OptionsStore store = makeStore(&m_options, &m_demographics, &m_session, &counting);
    store.LoadOptions();
    ASSERT_EQ(m_session.Password, QStringLiteral("account secret"));
    // Reads made by the load itself; later saves must not add any.
    const int readsAtStart = counting.reads;
    // Sign-in, the preferences' OK, the music button: the same secrets, nothing asked.
    for (int i = 0; i < 3; ++i)
        store.SaveOptions();
    // Three saves with unchanged secrets neither write nor remove anything.
    EXPECT_EQ(counting.writes, 0);
    EXPECT_EQ(counting.removes, 0);
    // No means there is nothing to tell the user about the account password.
    EXPECT_EQ(store.AccountPasswordKept(), PasswordNotKept::No);
    // A new password is written once.
    m_session.Password = QStringLiteral("new secret");
    store.SaveOptions();
    store.SaveOptions();
    // Two saves with the new password write it once.
    EXPECT_EQ(counting.writes, 1);
    EXPECT_EQ(m_credentials.secrets().value(OptionsStore::AccountSecretKey(kAccount)),
              QStringLiteral("new secret"));
    // "Remember" off forgets it once; on again writes it once.
    m_options.RememberSignin = false;
    store.SaveOptions();
    store.SaveOptions();
    // Two saves with remember off remove the entry once.
    EXPECT_EQ(counting.removes, 1);
    EXPECT_FALSE(m_credentials.secrets().contains(OptionsStore::AccountSecretKey(kAccount)));
    m_options.RememberSignin = true;
    store.SaveOptions();
    store.SaveOptions();
    // Turned back on, the unchanged password is written again, once, because its entry had been
    // removed.
    EXPECT_EQ(counting.writes, 2);
    // The proxy's password likewise.
    m_options.SavedProxyPassword = QStringLiteral("proxy secret");
    store.SaveOptions();
    store.SaveOptions();
    EXPECT_EQ(counting.writes, 3);
    // Read only at start-up.
    EXPECT_EQ(counting.reads, readsAtStart);
}

TEST_F(OptionsStoreTest, APasswordTheStoreRefusedIsToldAndNotAskedAgain)
{
    m_credentials.setReachable(false);
    CountingCredentialStore counting(m_credentials);
    OptionsStore store = makeStore(&m_options, &m_demographics, &m_session, &counting);
    m_options.RememberSignin = true;
    m_session.Email = kAccount;
    m_session.Password = QStringLiteral("account secret");
    store.SaveOptions();
    // The failed write is reported as NoService.
    EXPECT_EQ(store.AccountPasswordKept(), PasswordNotKept::NoService);
    store.SaveOptions();
    // The refused password is not offered to the store again on the next save.
    EXPECT_EQ(counting.writes, 1);
    // The e-mail address is remembered all the same.
    EXPECT_EQ(get(QStringLiteral("Email"))->text, kAccount);
    // Remember off: nothing to say.
    m_options.RememberSignin = false;
    // With remember off there is nothing to report, even before any save.
    EXPECT_EQ(store.AccountPasswordKept(), PasswordNotKept::No);

    // The next start, with the store there: it does not hold the password, and says so.
    m_options.RememberSignin = true;
    store.SaveOptions();
    // A fresh store that never received anything, standing for the store being present at the next
    // start.
    MemoryCredentialStore reachable;  // holds nothing: nothing reached it
    TOption options;
    TSession session;
    OptionsStore next = makeStore(&options, &m_demographics, &session, &reachable);
    next.LoadOptions();
    EXPECT_EQ(session.Email, kAccount);
    EXPECT_TRUE(session.Password.isEmpty());
    // The e-mail was remembered but the store lacks its password, so the status is NotFound.
    EXPECT_EQ(next.AccountPasswordKept(), PasswordNotKept::NotFound);
    // Once it is written, nothing more to say.
    session.Password = QStringLiteral("account secret");
    next.SaveOptions();
    // Once a save writes the password, the status returns to No.
    EXPECT_EQ(next.AccountPasswordKept(), PasswordNotKept::No);
}
