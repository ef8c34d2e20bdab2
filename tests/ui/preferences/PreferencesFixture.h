/*
 * Builds a fresh preferences dialog and font dialog for each test, over an in-memory registry and
 * credential store, with an autostart entry inside a temporary directory. RecordingBoxes,
 * RecordingHost and ChoosingPrompts implement the message box, owner and chooser interfaces: they
 * log what they were asked and answer the way the test has set them. SetUp clears the global
 * Options, Strings and session e-mail before building anything, because those globals outlive a
 * single test. TearDown destroys both dialogs before it resets the globals again.
 */
#pragma once
// The preferences dialog with its font dialog over memory stores, with a recording owner, a
// test's answers to the message boxes and choosers that answer at once.
#include "i18n/StringTable.h"
#include "platform/Autostart.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryStore.h"
#include "session/Session.h"
#include "settings/Hotkeys.h"
#include "settings/Options.h"
#include "settings/OptionsStore.h"
#include "ui/common/CommonServices.h"
#include "ui/preferences/PreferencesServices.h"
#include "ui/preferences/TFontDlg.h"
#include "ui/preferences/TOptionDlg.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace parloo::test {

// Keeps every question and notice text in the order they came. askYesNo answers with yes, which
// starts as true, so a test sets it false to see the No path.
struct RecordingBoxes : MessageBoxes {
    QStringList asked, informed;
    bool yes = true;
    bool askYesNo(const QString &, const QString &text, bool) override
    {
        asked << text;
        return yes;
    }
    void inform(const QString &, const QString &text) override { informed << text; }
};

// Logs each owner callback as one word in calls, so a test can check which ones ran and in what
// order. languageChanged also copies the language into Options.AppliedLang, so comparing it with
// CurrentLang shows whether a chosen language was really applied.
struct RecordingHost : PreferencesHost {
    bool signedIn = false;
    QStringList calls;
    bool IsSignedIn() override { return signedIn; }
    void languageChanged(const QString &language) override
    {
        calls << QStringLiteral("language ") + language;
        Options.AppliedLang = language;
    }
    void signOutNow() override { calls << QStringLiteral("signOut"); }
    void proxyChanged() override { calls << QStringLiteral("proxy"); }
    void sortOrderChanged() override { calls << QStringLiteral("sort"); }
    void hotkeysChanged() override { calls << QStringLiteral("hotkeys"); }
    void preferencesApplied() override { calls << QStringLiteral("applied"); }
};

struct ChoosingPrompts : PreferencesPrompts {
    QString soundFile;  // empty: the chooser is cancelled
    QColor color;  // invalid: cancelled
    int soundAsked = 0, colorAsked = 0;
    // Counts every request, then calls chosen synchronously, before returning, only when soundFile
    // is set. An empty path leaves the callback uncalled, the same as a user cancelling.
    void PickSoundFile(QWidget *, const QString &,
                       std::function<void(const QString &)> chosen) override
    {
        ++soundAsked;
        if (!soundFile.isEmpty())
            chosen(soundFile);
    }
    void PickColor(QWidget *, const QColor &, std::function<void(const QColor &)> chosen) override
    {
        // The same pattern as the sound chooser: an invalid colour means the callback never runs.
        ++colorAsked;
        if (color.isValid())
            chosen(color);
    }
};

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary directory could not be made, the autostart path below would be
        // unusable, so the set-up stops here.
        ASSERT_TRUE(m_dir.isValid());
        Options = TOption{};
        Options.CurrentLang = Options.AppliedLang = QStringLiteral("English.lang");
        // Drops any captions an earlier test loaded, such as the French ones, so the dialogs are
        // built with their built-in texts.
        Strings.reset();
        {
            // Session.Email is guarded by DataLock, which OptionsStore also takes through its
            // Targets.
            std::lock_guard lock(Session.DataLock);
            Session.Email.clear();
        }
        autostart = std::make_unique<AutostartEntry>(
            m_dir.filePath(QStringLiteral("autostart/parloo.desktop")),
            QStringLiteral("/usr/bin/parloo"));
        // The store writes its results into the global Options, the demographics and the session
        // credentials. The detected locale French is what Default later picks as the language
        // file.
        store = std::make_unique<OptionsStore>(
            registry, &credentials, *autostart,
            DetectedLocale{QStringLiteral("French"), QStringLiteral("France")},
            OptionsStore::Targets{
                &Options, &Demographics, {&Session.DataLock, &Session.Email, &Session.Password}});
        hotkeys = DefaultHotkeys();
        // fontDlg must exist before dlg, which holds a reference to it through OptionDlgParts.
        fontDlg = std::make_unique<TFontDlg>(boxes, prompts);
        dlg = std::make_unique<TOptionDlg>(
            OptionDlgParts{*store,
                           hotkeys,
                           boxes,
                           prompts,
                           host,
                           *fontDlg,
                           QStringLiteral("French"),
                           {QStringLiteral("en_US"), QStringLiteral("fr")}});
    }

    void TearDown() override
    {
        // Reverse of the construction order: dlg refers to *fontDlg, so it has to go first.
        dlg.reset();
        fontDlg.reset();
        Options = TOption{};
        Strings.reset();
    }

    // Opens the dialog as the menu command does.
    void open()
    {
        dlg->Option1Click();
        ASSERT_TRUE(dlg->isVisible());
    }

    // Gives an empty string both when the value is missing and when it is stored empty.
    QString registryText(const char *name)
    {
        auto v = registry.value(kSettingsKey, QLatin1String(name));
        return v ? v->text : QString();
    }

    // Members are destroyed in reverse order of declaration, so the dialogs (declared last) go
    // before the stores, boxes, host and prompts they refer to.
    QTemporaryDir m_dir;
    MemoryRegistryStore registry;
    MemoryCredentialStore credentials;
    std::unique_ptr<AutostartEntry> autostart;
    std::unique_ptr<OptionsStore> store;
    HotkeyTable hotkeys;
    RecordingBoxes boxes;
    RecordingHost host;
    ChoosingPrompts prompts;
    std::unique_ptr<TFontDlg> fontDlg;
    std::unique_ptr<TOptionDlg> dlg;
};

}  // namespace parloo::test
