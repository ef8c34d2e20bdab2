/*
 * Tests the language layer: the built-in string table, loading language files into it, handing
 * captions to the controls of a window, and turning locale ids into language and country names.
 * elementsOf reads a language file's root children straight from the XML, so the shipped files are
 * checked without going through the loader. The LanguageFolder fixture writes files into its own
 * temporary folder and passes that folder to LoadLanguageStrings and ApplyCaptions, sharing one
 * LanguageDocument and one StringTable within a test. EnvironmentScope and death tests let locale
 * detection run in a child process under a chosen environment, and FakeWindow records the captions
 * it is given.
 */
#include "i18n/LanguageDetection.h"
#include "i18n/LanguageFile.h"
#include "i18n/StringTable.h"
#include "platform/SpecialFolders.h"
#include "settings/Hotkeys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace parloo;

namespace {

// The shipped language files, through the Langs link beside the test program.
QString shippedLangs() { return LangsFolder(); }

// Every root child of a language file with its "Caption", in file order.
QList<std::pair<QString, QString>> elementsOf(const QString &path)
{
    QFile f(path);
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can only be used in a
    // function that returns void.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&f);
    QList<std::pair<QString, QString>> out;
    // Counts the open elements: 1 is the root, 2 a direct child of it. For <Lang><msgDone/></Lang>
    // the reader goes to 1, then 2 (recorded), then back to 1 and 0, so an element nested inside a
    // child reaches 3 and is never recorded.
    int depth = 0;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        // depth rises only on a start element, because the increment sits after the && and runs
        // only when the first test holds; an element without Caption is recorded with an empty
        // text.
        if (t == QXmlStreamReader::StartElement && ++depth == 2)
            out.append({xml.name().toString(),
                        xml.attributes().value(QLatin1String("Caption")).toString()});
        else if (t == QXmlStreamReader::EndElement)
            --depth;
    }
    // A malformed file still returns whatever children came before the error, so this check is
    // what makes the test fail.
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return out;
}

// Each test gets a fresh temporary folder, a table holding the built-in texts, and a document that
// the load functions fill and that later reads can use.
class LanguageFolder : public ::testing::Test {
protected:
    // A failed ASSERT here only returns from write; the test that called it carries on.
    void write(const QString &name, const QByteArray &content)
    {
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Ends in a slash to match the form of LangsFolder, to which file names are appended directly.
    QString folder() const { return m_dir.path() + u'/'; }
    QTemporaryDir m_dir;
    StringTable m_table;
    LanguageDocument m_doc;
};

// Sets environment variables (an empty value removes one) and puts the old values back.
class EnvironmentScope {
public:
    // The old value, or its absence, is saved before the new one is set, so the destructor can put
    // each variable back.
    EnvironmentScope(std::initializer_list<std::pair<const char *, const char *>> vars)
    {
        for (const auto &[name, value] : vars) {
            const char *old = std::getenv(name);
            m_old.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            set(name, value);
        }
    }
    ~EnvironmentScope()
    {
        // An absent old value becomes "", which set turns into removing the variable.
        for (const auto &[name, old] : m_old)
            set(name.c_str(), old ? old->c_str() : "");
    }

private:
    static void set(const char *name, const char *value)
    {
        if (*value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Each variable's name with its value before the scope; nullopt means it was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_old;
};

// Reports the controls the test gives it and keeps the last caption set for each control name, so
// a test can compare the whole map at once.
class FakeWindow : public CaptionTarget {
public:
    QList<Control> captionControls() const override { return m_controls; }
    void setControlCaption(const QString &name, const QString &caption) override
    {
        m_captions[name] = caption;
    }

    QList<Control> m_controls;
    QMap<QString, QString> m_captions;
};

}  // namespace

TEST(StringTableTest, BuiltInTexts)
{
    StringTable t;
    // The id list has a fixed order and size; the shipped-file test walks it to check that every
    // id has an English caption.
    EXPECT_EQ(StringTable::Ids().size(), 131);
    EXPECT_EQ(StringTable::Ids().first(), QStringLiteral("msgstatushint"));
    EXPECT_EQ(StringTable::Ids().last(), QStringLiteral("accAnnouncement"));
    EXPECT_EQ(t.text(QStringLiteral("msgLoginFail")),
              QStringLiteral("Login failed. Please try again!"));
    EXPECT_EQ(t.text(QStringLiteral("msgConnectFail")),
              QStringLiteral("Fail to connect to chat server.\n\rPlease re-login !"));
    EXPECT_EQ(
        t.text(QStringLiteral("msgOffline")),
        QStringLiteral("%s is no longer online. Following message \"%s\" has not been sent."));
    EXPECT_EQ(t.text(QStringLiteral("msgMusicStatus")), QStringLiteral(" is listening to %s"));
    // msgPromote holds four "\n\r" line breaks, the same two-character order used in
    // msgConnectFail.
    EXPECT_EQ(t.text(QStringLiteral("msgPromote")).count(QStringLiteral("\n\r")), 4);
    // The home address is part of the built-in texts: msgPostLink is the address alone, and
    // msgLoginStatus embeds it before the closing parenthesis.
    EXPECT_EQ(t.text(QStringLiteral("msgPostLink")), kDefaultProductHomeAddress);
    EXPECT_EQ(t.text(QStringLiteral("msgLoginStatus")),
              QStringLiteral("%s has signed into Facebook Chat using Parloo for Facebook (") +
                  kDefaultProductHomeAddress + u')');
    // An unknown id reads as a null string, and setText returns false for it instead of adding it.
    EXPECT_EQ(t.text(QStringLiteral("noSuchId")), QString());
    EXPECT_FALSE(t.setText(QStringLiteral("noSuchId"), QStringLiteral("x")));
    EXPECT_EQ(t.currentVersion(), QStringLiteral("1.42"));

    // reset rebuilds the texts around another home address: msgPostLink becomes exactly the given
    // address and msgRecommend embeds it.
    t.reset(QStringLiteral("http://parloo.localhost:8080"));
    EXPECT_EQ(t.text(QStringLiteral("msgPostLink")),
              QStringLiteral("http://parloo.localhost:8080"));
    EXPECT_TRUE(t.text(QStringLiteral("msgRecommend"))
                    .contains(QStringLiteral("at http://parloo.localhost:8080 to chat")));
}

TEST(ShippedLanguageFiles, EnglishNamesEveryIdWithItsBuiltInTextAndFrenchTheSameElements)
{
    // The two files are compared by position, so French must list the same element names in the
    // same order as English.
    const auto english = elementsOf(shippedLangs() + QStringLiteral("English.lang"));
    const auto french = elementsOf(shippedLangs() + QStringLiteral("French.lang"));
    // ASSERT, so that indexing french[i] below stays in range.
    ASSERT_EQ(english.size(), french.size());
    QMap<QString, QString> en, fr;
    for (qsizetype i = 0; i < english.size(); ++i) {
        EXPECT_EQ(english[i].first, french[i].first);
        // An id appearing twice in English would let the later caption overwrite the earlier one
        // in the map.
        EXPECT_FALSE(en.contains(english[i].first)) << "twice: " << english[i].first.toStdString();
        en[english[i].first] = english[i].second;
        fr[french[i].first] = french[i].second;
        EXPECT_FALSE(english[i].second.isEmpty()) << english[i].first.toStdString();
        EXPECT_FALSE(french[i].second.isEmpty()) << french[i].first.toStdString();
    }
    // Every id must be in English with exactly its built-in text, and French must keep the same
    // number of %s and %d markers, so both can be formatted with the same arguments.
    for (const QString &id : StringTable::Ids()) {
        ASSERT_TRUE(en.contains(id)) << id.toStdString();
        EXPECT_EQ(en[id], StringTable::BuiltIn(id)) << id.toStdString();
        // Format markers survive the translation.
        EXPECT_EQ(fr[id].count(QStringLiteral("%s")), en[id].count(QStringLiteral("%s")))
            << id.toStdString();
        EXPECT_EQ(fr[id].count(QStringLiteral("%d")), en[id].count(QStringLiteral("%d")))
            << id.toStdString();
    }
    // The controls of the windows, a sample from each.
    for (const char *control : {"btnSignin",
                                "chkremember",
                                "txtEmail",
                                "TabSheet1",
                                "Signout1",
                                "EditGroup1",
                                "Undo1",
                                "msgDlgSend",
                                "lbSendto",
                                "OKBtn",
                                "CancelBtn",
                                "gbStyle",
                                "chkAutorun",
                                "rdOnlyme",
                                "gbGlobal",
                                "chkIsUseProxy",
                                "PreferencesOKBtn",
                                "rdYes",
                                "chkRemindUpdate",
                                "btUpdateNow",
                                "BtnAnnouceClose",
                                "AboutOKButton",
                                "ShowFacebookchatclient1",
                                "lbstatus"})
        EXPECT_TRUE(en.contains(QLatin1String(control))) << control;
    // The checkbox of each hotkey also needs a caption in the file.
    for (const HotkeyInfo &h : kHotkeyInfo)
        EXPECT_TRUE(en.contains(QLatin1String(h.checkBoxName))) << h.checkBoxName;
}

// The program runs on Linux desktops: no text in either language speaks of Windows.
TEST(ShippedLanguageFiles, NoTextSpeaksOfWindows)
{
    // Checks both shipped files and every built-in text.
    for (const char *file : {"English.lang", "French.lang"})
        for (const auto &[name, text] : elementsOf(shippedLangs() + QLatin1String(file)))
            EXPECT_FALSE(text.contains(QLatin1String("Windows")))
                << file << ": " << name.toStdString();
    for (const QString &id : StringTable::Ids())
        EXPECT_FALSE(StringTable::BuiltIn(id).contains(QLatin1String("Windows")))
            << id.toStdString();
    // The autorun checkbox names the desktop instead.
    const auto english = elementsOf(shippedLangs() + QStringLiteral("English.lang"));
    const auto autorun = std::find_if(english.begin(), english.end(), [](const auto &e) {
        return e.first == QLatin1String("chkAutorun");
    });
    ASSERT_NE(autorun, english.end());
    EXPECT_TRUE(autorun->second.contains(QLatin1String("when the desktop starts")));
}

TEST_F(LanguageFolder, LoadingReplacesTheTextsAndTheVersion)
{
    const QString langs = shippedLangs();
    // The version argument replaces the table's version whenever the load succeeds.
    ASSERT_TRUE(LoadLanguageStrings(QStringLiteral("French.lang"), m_doc, m_table,
                                    QStringLiteral("1.50"), langs));
    EXPECT_EQ(m_table.text(QStringLiteral("OnlineCaption")), QStringLiteral("En ligne"));
    EXPECT_EQ(
        m_table.text(QStringLiteral("msgConnectFail")),
        QStringLiteral(
            "Impossible de joindre le serveur de discussion.\n\rVeuillez vous reconnecter !"));
    EXPECT_EQ(m_table.currentVersion(), QStringLiteral("1.50"));
    // Back to English: every text is the built-in one again.
    ASSERT_TRUE(
        LoadLanguageStrings(QStringLiteral("English.lang"), m_doc, m_table, QString(), langs));
    // English captions equal the built-in texts (checked above), so loading English undoes the
    // French texts completely.
    for (const QString &id : StringTable::Ids())
        EXPECT_EQ(m_table.text(id), StringTable::BuiltIn(id)) << id.toStdString();
    // The empty version given to the load is stored as it is.
    EXPECT_EQ(m_table.currentVersion(), QString());  // no installed version
}

TEST_F(LanguageFolder, WhatAFileLacksKeepsThePreviousText)
{
    write(QStringLiteral("Partial.lang"),
          "<?xml version=\"1.0\"?><Lang>"
          "<msgLoginFail Caption=\"Echec\"/>"
          "<msgIntro Caption=\"\"/>"  // empty: kept
          "<OnlineCaption Other=\"x\"/>"  // no Caption: kept
          "<msgDone Caption=\"first\"/><msgDone Caption=\"second\"/>"  // the first counts
          "<msgNotice><msgPleasewait Caption=\"nested\"/></msgNotice>"  // nested: ignored
          "<MSGCLOSING Caption=\"case matters\"/>"
          "</Lang>");
    // A non-built-in text is set first, so keeping the previous text can be told apart from going
    // back to the built-in one.
    m_table.setText(QStringLiteral("msgIntro"), QStringLiteral("previous intro"));
    ASSERT_TRUE(LoadLanguageStrings(QStringLiteral("Partial.lang"), m_doc, m_table,
                                    QStringLiteral("2"), folder()));
    EXPECT_EQ(m_table.text(QStringLiteral("msgLoginFail")), QStringLiteral("Echec"));
    EXPECT_EQ(m_table.text(QStringLiteral("msgIntro")), QStringLiteral("previous intro"));
    EXPECT_EQ(m_table.text(QStringLiteral("OnlineCaption")), QStringLiteral("Online"));
    EXPECT_EQ(m_table.text(QStringLiteral("msgDone")), QStringLiteral("first"));
    EXPECT_EQ(m_table.text(QStringLiteral("msgPleasewait")), QStringLiteral("Please wait..."));
    // MSGCLOSING does not match msgClosing: ids are compared with case, so msgClosing keeps its
    // built-in text.
    EXPECT_EQ(m_table.text(QStringLiteral("msgClosing")), QStringLiteral("Please wait..."));
    // The document filled by the load stays readable, for any attribute of a root child; a missing
    // element gives a null string.
    EXPECT_EQ(ReadLanguageText(m_doc, QStringLiteral("OnlineCaption"), QStringLiteral("Other")),
              QStringLiteral("x"));
    EXPECT_EQ(ReadLanguageText(m_doc, QStringLiteral("missing"), QStringLiteral("Caption")),
              QString());
}

// Each window reads the file when it is made; a file changed in between is read again, whether
// its size changed or only its time of change.
TEST_F(LanguageFolder, AFileChangedSinceItWasReadIsReadAgain)
{
    const QString path = m_dir.filePath(QStringLiteral("Edited.lang"));
    // Each call loads a fresh document, as a window does when it is made, so every call shows what
    // a load returns for the file as it is now.
    const auto caption = [&] {
        LanguageDocument doc;
        EXPECT_TRUE(doc.load(path));
        return ReadLanguageText(doc, QStringLiteral("msgDone"), QStringLiteral("Caption"));
    };
    write(QStringLiteral("Edited.lang"), "<Lang><msgDone Caption=\"AAAA\"/></Lang>");
    ASSERT_EQ(caption(), QStringLiteral("AAAA"));
    ASSERT_EQ(caption(), QStringLiteral("AAAA"));  // read again unchanged

    // "AAAA" to "longer" changes the size of the file.
    write(QStringLiteral("Edited.lang"), "<Lang><msgDone Caption=\"longer\"/></Lang>");
    EXPECT_EQ(caption(), QStringLiteral("longer"));

    // The same size, written within the same tick of the clock: only the time tells.
    write(QStringLiteral("Edited.lang"), "<Lang><msgDone Caption=\"sooner\"/></Lang>");
    // Qt sets a file's times only on an open file. Moving the time 60 seconds ahead makes it
    // differ from the previous write even within one tick; "sooner" has the same length as
    // "longer", so the size does not change.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60),
                              QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(caption(), QStringLiteral("sooner"));

    // Once the file is gone, load fails and leaves the document unloaded.
    QFile::remove(path);
    LanguageDocument gone;
    EXPECT_FALSE(gone.load(path));
    EXPECT_FALSE(gone.isLoaded());
}

TEST_F(LanguageFolder, FilesThatCannotBeUsedChangeNothing)
{
    // Each file must be refused: malformed, cut short, empty, or declaring entities in a DOCTYPE.
    // Broken.lang holds a valid msgLoginFail before its error, and the table must not take it, so
    // nothing is applied until the whole file has been read.
    const std::pair<const char *, QByteArray> rows[] = {
        {"Broken.lang", "<Lang><msgLoginFail Caption=\"Echec\"/><unclosed></Lang>"},
        {"Truncated.lang", "<Lang><msgLoginFail Caption=\"Echec\"/>"},
        {"Empty.lang", ""},
        {"Entity.lang",
         "<?xml version=\"1.0\"?><!DOCTYPE Lang [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>"
         "<Lang><msgLoginFail Caption=\"Echec\"/><msgIntro Caption=\"&e;\"/></Lang>"},
        {"Bomb.lang", "<?xml version=\"1.0\"?><!DOCTYPE Lang [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                      "\"&a;&a;&a;&a;&a;\">]>"
                      "<Lang><msgLoginFail Caption=\"&b;\"/></Lang>"},
    };
    for (const auto &[name, content] : rows) {
        SCOPED_TRACE(name);
        write(QLatin1String(name), content);
        // A fresh table for each row, so the check is that a failed load leaves built-in texts and
        // version 1.42.
        StringTable table;
        EXPECT_FALSE(
            LoadLanguageStrings(QLatin1String(name), m_doc, table, QStringLiteral("9"), folder()));
        EXPECT_FALSE(m_doc.isLoaded());
        EXPECT_EQ(table.text(QStringLiteral("msgLoginFail")),
                  QStringLiteral("Login failed. Please try again!"));
        EXPECT_EQ(table.text(QStringLiteral("msgIntro")),
                  StringTable::BuiltIn(QStringLiteral("msgIntro")));
        EXPECT_EQ(table.currentVersion(), QStringLiteral("1.42"));
    }
    // A missing file and names that leave the folder.
    for (const char *name : {"Missing.lang", "../Broken.lang", "", "."}) {
        StringTable table;
        EXPECT_FALSE(
            LoadLanguageStrings(QLatin1String(name), m_doc, table, QStringLiteral("9"), folder()))
            << name;
        EXPECT_EQ(table.currentVersion(), QStringLiteral("1.42")) << name;
    }
}

TEST_F(LanguageFolder, OtherEncodingsAreRead)
{
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><Lang><msgDone Caption=\"Terminé\"/></Lang>");
    // FF FE marks little-endian UTF-16; the QString's code units are appended raw, two bytes each,
    // hence size() * 2.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    write(QStringLiteral("Utf16.lang"), utf16);
    // In ISO-8859-1 the byte E9 is é, so both files must read as the same text.
    write(QStringLiteral("Latin1.lang"),
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Lang><msgDone "
          "Caption=\"Termin\xE9\"/></Lang>");
    for (const char *name : {"Utf16.lang", "Latin1.lang"}) {
        StringTable table;
        ASSERT_TRUE(LoadLanguageStrings(QLatin1String(name), m_doc, table, QString(), folder()))
            << name;
        EXPECT_EQ(table.text(QStringLiteral("msgDone")), QStringLiteral("Terminé")) << name;
    }
}

TEST_F(LanguageFolder, CaptionsGoToTheControlsOfTheKindsThatShowThem)
{
    write(QStringLiteral("Test.lang"),
          "<Lang><btnSignin Caption=\"Entrer\"/><txtEmail Caption=\"Courriel :\"/>"
          "<TreeView1 Caption=\"not a captioned control\"/><Signout1 Caption=\"Sortir\"/>"
          "<chkAuto Caption=\"\"/></Lang>");
    FakeWindow w;
    // Only Button, LabelledEdit and MenuItem controls receive their captions. TreeView1 is of kind
    // Other and is skipped although the file has a caption for it; chkAuto's caption is empty and
    // lbSignOut has none in the file, so neither is set.
    w.m_controls = {{QStringLiteral("btnSignin"), ControlKind::Button},
                    {QStringLiteral("txtEmail"), ControlKind::LabelledEdit},
                    {QStringLiteral("TreeView1"), ControlKind::Other},
                    {QStringLiteral("Signout1"), ControlKind::MenuItem},
                    {QStringLiteral("chkAuto"), ControlKind::CheckBox},
                    {QStringLiteral("lbSignOut"), ControlKind::Label}};
    ASSERT_TRUE(ApplyCaptions(QStringLiteral("Test.lang"), m_doc, w, folder()));
    const QMap<QString, QString> expected{
        {QStringLiteral("btnSignin"), QStringLiteral("Entrer")},
        {QStringLiteral("txtEmail"), QStringLiteral("Courriel :")},
        {QStringLiteral("Signout1"), QStringLiteral("Sortir")}};
    EXPECT_EQ(w.m_captions, expected);

    // The copy keeps the controls; a missing file returns false and sets no caption.
    FakeWindow untouched = w;
    untouched.m_captions.clear();
    EXPECT_FALSE(ApplyCaptions(QStringLiteral("Missing.lang"), m_doc, untouched, folder()));
    EXPECT_TRUE(untouched.m_captions.isEmpty());
}

TEST(LanguageDetectionTest, LanguageIds)
{
    // Exact ids and ids sharing a primary language (0x081A, 0x001A) both give Croatian; names come
    // back as stored, trailing spaces included ("Italian  "); 0x0400 gives Neutral; 0x0417 and
    // 0x04FF give English.
    const std::pair<uint16_t, const char *> rows[] = {
        {0x0409, "English"},  {0x0809, "English"},  {0x040C, "French"},   {0x0C0C, "French"},
        {0x041A, "Croatian"}, {0x081A, "Croatian"}, {0x001A, "Croatian"}, {0x0410, "Italian  "},
        {0x0465, "Divehi"},   {0x0400, "Neutral"},  {0x0417, "English"},  {0x04FF, "English"},
    };
    for (const auto &[id, name] : rows)
        EXPECT_EQ(LanguageNameForId(id), QLatin1String(name)) << std::hex << id;
    EXPECT_EQ(LanguageNames().size(), 76);
    // The entry at index 9 is "09English", a two-digit number before the name.
    EXPECT_EQ(LanguageNames().at(9), QStringLiteral("09English"));
    // A file name built from a name keeps its spaces.
    EXPECT_EQ(LanguageNameForId(0x0410) + QStringLiteral(".lang"),
              QStringLiteral("Italian  .lang"));
}

TEST(LanguageDetectionTest, CountryIds)
{
    // 7299303 is 0x6F60E7, the number that names Timor-Leste in the list. Ids with no country,
    // negative or too large, give an empty name.
    const std::pair<int32_t, const char *> rows[] = {
        {0xF4, "United States"},
        {0x54, "France"},
        {7299303, "Timor-Leste"},
        {2, "Antigua and Barbuda"},
        {0xF2, "United Kingdom"},
        {0x10D, "Serbia"},
        {0, ""},
        {1, ""},
        {0x7FFFFFFF, ""},
        {-1, ""},
    };
    for (const auto &[geo, name] : rows)
        EXPECT_EQ(CountryNameForGeoId(geo), QString::fromUtf8(name)) << geo;
    // List entries are the geo id in hexadecimal, a bar, then the name, e.g. 0xF4 gives "F4|United
    // States".
    EXPECT_EQ(CountryNames().first(), QStringLiteral("2|Antigua and Barbuda"));
    EXPECT_TRUE(CountryNames().contains(QStringLiteral("F4|United States")));
    EXPECT_EQ(CountryNames().last(), QStringLiteral("6F60E7|Timor-Leste"));
}

// The user's locale comes from the environment the program starts with (Qt reads it once), so
// each case runs in a fresh copy of this test program started under that environment.
TEST(LanguageDetectionTest, TheUsersLocaleIsRead)
{
    // With the threadsafe style each death test starts this program again from the beginning, so
    // Qt reads the locale from the environment set below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char *lcAll;
        const char *language;  // LANGUAGE: the interface languages in order of preference
        const char *expected;  // "language name/country name"
    };
    // With LANGUAGE set, its first entry (fr_CA) decides the language over LC_ALL's en_CA; the C
    // locale gives the English fallback and an empty country.
    const Row rows[] = {
        {"pt_BR.UTF-8", "", "Portuguese/Brazil"},
        {"de_AT.UTF-8", "", "German/Austria"},
        {"hr_HR.UTF-8", "", "Croatian/Croatia"},
        {"en_CA.UTF-8", "fr_CA:en", "French/Canada"},
        {"C", "", "English/"},  // no language of its own: the fallback, and no country
    };
    for (const Row &r : rows) {
        // LC_MESSAGES and LANG are set to "", which removes them, so only LC_ALL and LANGUAGE
        // decide; everything is put back at the end of each pass.
        const EnvironmentScope env{
            {"LC_ALL", r.lcAll}, {"LANGUAGE", r.language}, {"LC_MESSAGES", ""}, {"LANG", ""}};
        // The child writes both names to standard error and exits 0; EXPECT_EXIT matches that
        // output against the expected text as a regular expression.
        EXPECT_EXIT(
            {
                std::fprintf(stderr, "detected <%s/%s>\n", qPrintable(DetectLanguageName()),
                             qPrintable(DetectCountryName()));
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), std::string("detected <") + r.expected + ">")
            << r.lcAll << " LANGUAGE=" << r.language;
    }
}
