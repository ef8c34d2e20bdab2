// The update answer's text parse, the page names and their fallbacks, every product address
// from endpoints.ini, and the start-up check's branches, with a table of pages for a network.
#include "productweb/ProductSite.h"
#include "productweb/UpdateCheck.h"
#include "session/Endpoints.h"

#include <QHash>
#include <QUrl>
#include <gtest/gtest.h>

#include "unit/conversation/PrintQString.h"

using namespace parloo;

namespace {

// One row of the answer-parse table: the answer text, the two flags' values before the call, the
// version the parse should return, and the flags' values after it. Where an element is missing,
// the flag is expected to keep its before-value, so the before-values are part of what each row
// tests.
struct ParseRow {
    const char *name;
    const char *answer;
    bool requiredBefore, announceBefore;
    const char *version;
    bool required, announce;
};

// Where an element is read, the before-values are the opposite of the expected ones, so a change
// shows. Where the parse stops early, before and after match, even when the answer holds "true".
// The version comes back untrimmed, as " 1.50 " shows. Only "true" in any case counts as true; "
// true" with a leading blank does not.
const ParseRow kParseRows[] = {
    {"all three",
     "<VERSION> 1.50 </VERSION><UPDATEREQUIRE>true</UPDATEREQUIRE>"
     "<SHOWANNOUNCEMENT>true</SHOWANNOUNCEMENT>",
     false, false, " 1.50 ", true, true},
    {"optional",
     "<?xml?><UPDATE><VERSION>1.50</VERSION><UPDATEREQUIRE>false</UPDATEREQUIRE>"
     "<SHOWANNOUNCEMENT>false</SHOWANNOUNCEMENT></UPDATE>",
     true, true, "1.50", false, false},
    {"capitals count as true",
     "<VERSION>2</VERSION><UPDATEREQUIRE>TRUE</UPDATEREQUIRE>"
     "<SHOWANNOUNCEMENT>True</SHOWANNOUNCEMENT>",
     false, false, "2", true, true},
    {"anything else is false",
     "<VERSION>2</VERSION><UPDATEREQUIRE>yes</UPDATEREQUIRE>"
     "<SHOWANNOUNCEMENT> true</SHOWANNOUNCEMENT>",
     true, true, "2", false, false},
    {"missing VERSION stops the parse",
     "<UPDATEREQUIRE>true</UPDATEREQUIRE>"
     "<SHOWANNOUNCEMENT>true</SHOWANNOUNCEMENT>",
     false, false, "", false, false},
    {"VERSION without end tag", "<VERSION>1.5<UPDATEREQUIRE>true</UPDATEREQUIRE>", false, true, "",
     false, true},
    {"missing UPDATEREQUIRE keeps its flag",
     "<VERSION>1.5</VERSION>"
     "<SHOWANNOUNCEMENT>false</SHOWANNOUNCEMENT>",
     true, true, "1.5", true, false},
    {"missing SHOWANNOUNCEMENT keeps its flag",
     "<VERSION>1.5</VERSION>"
     "<UPDATEREQUIRE>true</UPDATEREQUIRE>",
     false, true, "1.5", true, true},
    {"elements out of order: searched after the previous one",
     "<SHOWANNOUNCEMENT>true</SHOWANNOUNCEMENT><VERSION>1.5</VERSION>"
     "<UPDATEREQUIRE>true</UPDATEREQUIRE>",
     false, false, "1.5", true, false},
    {"tags are case-sensitive", "<version>1.5</version>", true, true, "", true, true},
    {"garbage", "\x01\x02 not an answer <<>>", false, true, "", false, true},
    {"empty", "", true, false, "", true, false},
};

class UpdateAnswerParse : public ::testing::TestWithParam<ParseRow> {};

TEST_P(UpdateAnswerParse, FollowsThePart)
{
    const ParseRow &r = GetParam();
    // The flags are copied into locals and passed as lvalues, then checked after the call.
    // ParseUpdateAnswer is expected to write them in place rather than return them.
    bool required = r.requiredBefore, announce = r.announceBefore;
    EXPECT_EQ(ParseUpdateAnswer(QString::fromUtf8(r.answer), required, announce),
              QString::fromUtf8(r.version))
        << r.name;
    EXPECT_EQ(required, r.required) << r.name;
    EXPECT_EQ(announce, r.announce) << r.name;
}

// One test instance per row; each expectation streams the row's name so a failure names the row.
INSTANTIATE_TEST_SUITE_P(Rows, UpdateAnswerParse, ::testing::ValuesIn(kParseRows));

// Installs endpoints with a different host for update, announcement and web site, so each address
// test shows which host it was built from. The port must survive into every address.
class ProductAddresses : public ::testing::Test {
protected:
    void SetUp() override
    {
        TEndpoints e;
        e.UpdateHost = QStringLiteral("update.product.localhost:8123");
        e.AnnounceHost = QStringLiteral("announce.product.localhost:8123");
        e.WebSite = QStringLiteral("www.product.localhost:8123");
        SetEndpoints(e);
    }
    // Resets to a default TEndpoints so the hosts set here do not leak into tests outside this
    // fixture.
    void TearDown() override { SetEndpoints(TEndpoints{}); }
};

TEST_F(ProductAddresses, PageNamesAndFallbacks)
{
    // The page name turns only the first ".lang", in any case, into ".html": "My.Lang.lang" gives
    // "My.html.lang", not "My.html.html", and "Plain" stays as it is. The what's-new address
    // lower-cases that name under /download/.
    const struct {
        const char *lang, *page, *announce, *whatsNew;
    } rows[] = {
        {"English.lang", "English.html", "http://announce.product.localhost:8123/English.html",
         "http://announce.product.localhost:8123/download/english.html"},
        {"Deutsch.LANG", "Deutsch.html", "http://announce.product.localhost:8123/Deutsch.html",
         "http://announce.product.localhost:8123/download/deutsch.html"},
        {"My.Lang.lang", "My.html.lang", "http://announce.product.localhost:8123/My.html.lang",
         "http://announce.product.localhost:8123/download/my.html.lang"},
        {"Plain", "Plain", "http://announce.product.localhost:8123/Plain",
         "http://announce.product.localhost:8123/download/plain"},
    };
    for (const auto &r : rows) {
        const QString lang = QString::fromUtf8(r.lang);
        EXPECT_EQ(AnnouncementPageName(lang), QString::fromUtf8(r.page)) << r.lang;
        EXPECT_EQ(AnnouncementPageUrl(lang), QString::fromUtf8(r.announce)) << r.lang;
        EXPECT_EQ(WhatsNewPageUrl(lang), QString::fromUtf8(r.whatsNew)) << r.lang;
    }
    // The announcement fallback is lower-case "english.html", unlike the "English.html" that
    // AnnouncementPageName gives for "English.lang".
    EXPECT_EQ(AnnouncementFallbackUrl(),
              QStringLiteral("http://announce.product.localhost:8123/english.html"));
    EXPECT_EQ(WhatsNewFallbackUrl(),
              QStringLiteral("http://announce.product.localhost:8123/download/english.html"));
}

TEST_F(ProductAddresses, EveryAddressComesFromTheEndpoints)
{
    EXPECT_EQ(UpdateAnswerUrl(), QStringLiteral("http://update.product.localhost:8123/update.xml"));
    EXPECT_EQ(BannerListUrl(),
              QStringLiteral("http://www.product.localhost:8123/banner/settings.xml"));
    EXPECT_EQ(ErrorReportUrl(), QStringLiteral("http://www.product.localhost:8123/index.php"));
    EXPECT_EQ(DownloadPageUrl(), QStringLiteral("http://www.product.localhost:8123/download"));
    EXPECT_EQ(HomePageUrl(), QStringLiteral("http://www.product.localhost:8123/index.php?lang=en"));
    EXPECT_EQ(HelpPageUrl(QStringLiteral("English")),
              QStringLiteral("http://www.product.localhost:8123/index.php?act=hlp&lang=English"));
    // Names with blanks and letters beyond ASCII make an address a browser is given as it is.
    const struct {
        const char *name, *query;
    } names[] = {{"FYRO Macedonian", "FYRO%20Macedonian"},
                 {"Norwegian Bokm\u00e5l", "Norwegian%20Bokm%C3%A5l"},
                 {"a&b=c#d", "a%26b%3Dc%23d"}};
    for (const auto &n : names) {
        const QString url = HelpPageUrl(QString::fromUtf8(n.name));
        EXPECT_EQ(url, QStringLiteral("http://www.product.localhost:8123/index.php?act=hlp&lang=") +
                           QLatin1String(n.query));
        // StrictMode rejects unencoded characters a tolerant parse would accept, so this confirms
        // the built address needs no further fixing.
        EXPECT_TRUE(QUrl(url, QUrl::StrictMode).isValid()) << n.name;
    }
}

// A network of pages by address; a missing address answers empty.
PageFetcher Pages(QHash<QString, QString> pages, QStringList *asked = nullptr)
{
    // The hash is captured by value, so each fetcher keeps its own table. QHash::value gives a
    // null QString for an address not in the table.
    return [pages, asked](const QString &url) {
        // Each requested address is recorded in order when a list is given. Tests use this to
        // prove that nothing was fetched.
        if (asked)
            *asked << url;
        return pages.value(url);
    };
}

TEST_F(ProductAddresses, AccessDeniedAndEmptyFallBackToEnglishThenToNothing)
{
    const QString de = AnnouncementPageUrl(QStringLiteral("Deutsch.lang"));
    const QString en = AnnouncementFallbackUrl();
    const QString denied = QStringLiteral("<Error><Code>AccessDenied</Code></Error>");
    // A page counts as missing when it is empty or is the AccessDenied error body. A missing own
    // page falls back to the English one, and a missing English page gives an empty result.
    const struct {
        const char *name;
        QString own, english, expected;
    } rows[] = {
        {"own page", QStringLiteral("<p>Hallo</p>"), QStringLiteral("<p>Hi</p>"),
         QStringLiteral("<p>Hallo</p>")},
        {"own refused", denied, QStringLiteral("<p>Hi</p>"), QStringLiteral("<p>Hi</p>")},
        {"own empty", QString(), QStringLiteral("<p>Hi</p>"), QStringLiteral("<p>Hi</p>")},
        {"both refused", denied, denied, QString()},
        {"english empty", denied, QString(), QString()},
    };
    for (const auto &r : rows) {
        QHash<QString, QString> pages;
        // A null QString in a row means the address is left out of the table. The fetcher then
        // answers empty for it, which is the "empty" case.
        if (!r.own.isNull())
            pages.insert(de, r.own);
        if (!r.english.isNull())
            pages.insert(en, r.english);
        EXPECT_EQ(FetchPageWithFallback(Pages(pages), de, en), r.expected) << r.name;
    }
    // Not wanted or not offered: nothing is fetched.
    QStringList asked;
    // With either of the two flags false, the announcement page comes back empty. The shared list
    // proves that neither call asked for any address.
    EXPECT_TRUE(FetchAnnouncementPage(Pages({{en, QStringLiteral("x")}}, &asked),
                                      QStringLiteral("English.lang"), false, true)
                    .isEmpty());
    EXPECT_TRUE(FetchAnnouncementPage(Pages({{en, QStringLiteral("x")}}, &asked),
                                      QStringLiteral("English.lang"), true, false)
                    .isEmpty());
    EXPECT_TRUE(asked.isEmpty());
}

// One start-up case: the update answer, the installed version, the auto-update setting, and what
// the public-address lookup returns. It also holds the expected wParam/lParam pair and whether an
// announcement page is expected.
struct StartupRow {
    const char *name;
    const char *answer;  // nullptr: no answer
    const char *currentVersion;
    bool autoUpdate;
    const char *publicIP;  // what the lookup answers
    int wParam, lParam;
    bool announcement;
};

TEST_F(ProductAddresses, StartupCheckBranches)
{
    // Traces: 1.50 over 1.42 gives wParam 1, and lParam copies UPDATEREQUIRE. When an update is
    // offered, no announcement is fetched even if SHOWANNOUNCEMENT is true. Without an update the
    // announcement shows when asked for. An empty lookup, auto update off, no answer or an answer
    // without VERSION all give 0,0 and no announcement. An empty installed version counts as older
    // than 1.42.
    const StartupRow rows[] = {
        {"newer optional",
         "<VERSION>1.50</VERSION><UPDATEREQUIRE>false</UPDATEREQUIRE>"
         "<SHOWANNOUNCEMENT>true</SHOWANNOUNCEMENT>",
         "1.42", true, "127.0.0.1", 1, 0, false},
        {"newer required",
         "<VERSION>1.50</VERSION><UPDATEREQUIRE>true</UPDATEREQUIRE>"
         "<SHOWANNOUNCEMENT>true</SHOWANNOUNCEMENT>",
         "1.42", true, "127.0.0.1", 1, 1, false},
        {"an older version is no update",
         "<VERSION>1.0</VERSION><UPDATEREQUIRE>true"
         "</UPDATEREQUIRE><SHOWANNOUNCEMENT>true"
         "</SHOWANNOUNCEMENT>",
         "1.42", true, "127.0.0.1", 0, 0, true},
        {"a text that is no version is no update",
         "<VERSION>now!</VERSION><UPDATEREQUIRE>true"
         "</UPDATEREQUIRE><SHOWANNOUNCEMENT>true</SHOWANNOUNCEMENT>",
         "1.42", true, "127.0.0.1", 0, 0, true},
        {"same version but blanks",
         "<VERSION> 1.42 </VERSION><UPDATEREQUIRE>true"
         "</UPDATEREQUIRE><SHOWANNOUNCEMENT>true</SHOWANNOUNCEMENT>",
         "1.42", true, "127.0.0.1", 0, 0, true},
        {"garbage", "garbage", "1.42", true, "127.0.0.1", 0, 0, false},
        {"no answer", nullptr, "1.42", true, "127.0.0.1", 0, 0, false},
        {"no public address skips the check", "<VERSION>1.50</VERSION>", "1.42", true, "", 0, 0,
         false},
        {"auto update off",
         "<VERSION>1.50</VERSION><UPDATEREQUIRE>true</UPDATEREQUIRE>"
         "<SHOWANNOUNCEMENT>true</SHOWANNOUNCEMENT>",
         "1.42", false, "127.0.0.1", 0, 0, false},
        {"no installed version",
         "<VERSION>1.42</VERSION><UPDATEREQUIRE>false</UPDATEREQUIRE>"
         "<SHOWANNOUNCEMENT>true</SHOWANNOUNCEMENT>",
         "", true, "127.0.0.1", 1, 0, false},
    };
    for (const StartupRow &r : rows) {
        QHash<QString, QString> pages{
            {AnnouncementPageUrl(QStringLiteral("English.lang")), QStringLiteral("<p>News</p>")},
            {WhatsNewPageUrl(QStringLiteral("English.lang")), QStringLiteral("<p>New</p>")}};
        // A row with a null answer leaves the update address out, so the fetch of the update
        // answer returns empty.
        if (r.answer)
            pages.insert(UpdateAnswerUrl(), QString::fromUtf8(r.answer));
        // A fresh counter for each row, since the check sets it to 1 only on the branches where no
        // update is offered.
        std::atomic<int> tag{0};
        StartupInputs in;
        in.currentVersion = QString::fromUtf8(r.currentVersion);
        in.currentLang = QStringLiteral("English.lang");
        in.autoUpdate = r.autoUpdate;
        const StartupOutcome out = StartupCheck(
            in, StartupServices{Pages(pages), [&] { return QString::fromUtf8(r.publicIP); },
                                [] { return QStringLiteral("00112233AABB"); }, tag});
        EXPECT_EQ(out.wParam, r.wParam) << r.name;
        EXPECT_EQ(out.lParam, r.lParam) << r.name;
        EXPECT_EQ(out.clientId, QStringLiteral("00112233AABB")) << r.name;
        EXPECT_EQ(!out.announcementPage.isEmpty(), r.announcement) << r.name;
        // The what's-new page is fetched exactly when an update is offered.
        EXPECT_EQ(out.whatsNewPage.isEmpty(), r.wParam == 0) << r.name;
        // The host form's mark is taken exactly when no update is offered.
        EXPECT_EQ(tag.load(), r.wParam == 0 ? 1 : 0) << r.name;
    }
}

// A version is newer only when it compares greater, number by number; whatever else an update
// host answers asks for nothing.
TEST(UpdateVersions, NewerOnlyWhenGreaterPartByPart)
{
    // Versions compare number by number, so "1.5" is lower than "1.42" (5 < 42), and a missing
    // part acts as 0 ("1.42.0" equals "1.42"). A latest version that is empty, has letters, a
    // sign, an empty part, a blank or a part as large as 99999999999 is never newer. A current
    // version of "" or "unknown" makes any well-formed latest newer.
    const struct {
        const char *latest, *current;
        bool newer;
    } rows[] = {
        {"1.50", "1.42", true},        {"1.42.1", "1.42", true},
        {"2", "1.42", true},           {"1.42", "1.42", false},
        {"1.42.0", "1.42", false},     {"1.42", "1.42.0", false},
        {"1.5", "1.42", false},        {"1.0", "1.42", false},
        {"0.9.9", "1.0.0", false},     {"10.0", "9.99", true},
        {"1.0.1", "1.0.0", true},      {"", "1.42", false},
        {"1.x", "1.42", false},        {"-1", "1.42", false},
        {"1..2", "1.0", false},        {"v2.0", "1.42", false},
        {"1.2.3.", "1.0", false},      {"1 .5", "1.0", false},
        {"99999999999", "1.0", false}, {"1.43", "", true},
        {"1.43", "unknown", true},     {"<script>alert(1)</script>", "1.42", false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(IsNewerVersion(QString::fromUtf8(r.latest), QString::fromUtf8(r.current)),
                  r.newer)
            << r.latest << " over " << r.current;
}

TEST_F(ProductAddresses, StartupCheckKeepsWhatIsKnown)
{
    QStringList asked;
    // Starts at 1 so the check sees the announcement as already given.
    std::atomic<int> tag{1};  // the announcement was given already
    StartupInputs in;
    in.currentVersion = QStringLiteral("1.42");
    in.currentLang = QStringLiteral("English.lang");
    // With the public address, client id and latest version already in the inputs, the check must
    // skip the lookup and every fetch, and pass the known values through unchanged.
    in.publicIP = QStringLiteral("10.0.0.1");
    in.clientId = QStringLiteral("ABCDEF012345");
    in.latestVersion = QStringLiteral("1.42");  // checked already this run
    bool looked = false;
    const StartupOutcome out =
        StartupCheck(in, StartupServices{Pages({}, &asked),
                                         [&] {
                                             looked = true;
                                             return QString();
                                         },
                                         [] { return QStringLiteral("X"); }, tag});
    EXPECT_FALSE(looked);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(out.publicIP, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(out.clientId, QStringLiteral("ABCDEF012345"));
    EXPECT_FALSE(out.announcementFetched);
}

TEST_F(ProductAddresses, MenuCheckAlwaysFetches)
{
    // The answer has no SHOWANNOUNCEMENT element. No German what's-new page is in the table, so
    // the German request can only succeed through WhatsNewFallbackUrl.
    const QHash<QString, QString> pages{
        {UpdateAnswerUrl(), QStringLiteral("<VERSION>1.60</VERSION><UPDATEREQUIRE>false"
                                           "</UPDATEREQUIRE>")},
        {WhatsNewFallbackUrl(), QStringLiteral("<p>New</p>")}};
    // The two flags go in as the values to keep when their elements are missing. Here
    // UPDATEREQUIRE is present as false, and the announcement stays true.
    const MenuCheckOutcome newer = MenuUpdateCheck(Pages(pages), QStringLiteral("1.42"),
                                                   QStringLiteral("Deutsch.lang"), true, true);
    EXPECT_TRUE(newer.newer);
    EXPECT_FALSE(newer.updateRequired);
    EXPECT_TRUE(newer.showAnnouncement);  // missing element: kept
    EXPECT_EQ(newer.whatsNewPage, QStringLiteral("<p>New</p>"));
    // Same version: not newer, so no what's-new page is fetched, whatever the language.
    const MenuCheckOutcome same = MenuUpdateCheck(Pages(pages), QStringLiteral("1.60"),
                                                  QStringLiteral("English.lang"), false, false);
    EXPECT_FALSE(same.newer);
    EXPECT_TRUE(same.whatsNewPage.isEmpty());
}

}  // namespace
