// The helpers on whole pages shaped like the service's: the login page and the signed-in page
// with its JavaScript-escaped parts.
#include "session/Scraping.h"
#include "session/Session.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace parloo;

namespace {

// Converting to std::string lets gtest print the actual text of a mismatched value in a failure
// message.
std::string s(const QString &q) { return q.toStdString(); }

// The page holds two forms, and the search form comes first, so a lookup by form alone would find
// the wrong one. The login form mixes field kinds that ReadForm treats differently: an unchecked
// and a checked checkbox, upper- and lower-case select tags, a textarea with text, a nameless
// submit, a plain button, and a second lsd field placed after the submit.
const QString kLoginPage = QString::fromUtf8(R"html(<!DOCTYPE html>
<html><head><title>Welcome</title>
<link rel="alternate" media="handheld" href="http://m.facebook.com/?refsrc=http%3A%2F%2Fwww.facebook.com%2F&amp;refid=8" />
</head><body>
<form method="GET" action="http://www.facebook.com/search.php" id="search_form"><input type="text" name="q" value="" /><input type="submit" value="Search" /></form>
<form method="POST" action="https://login.facebook.com/login.php?login_attempt=1&amp;next=home" id="login_form" onsubmit="return check();">
<input type="hidden" name="charset_test" value="&euro;,&acute;,€,´,水,Д,Є" />
<input type="hidden" id="lsd" name="lsd" value="8Xy_z" autocomplete="off" />
<input type="hidden" name="next" value="http://www.facebook.com/home.php" />
<input type="text" class="inputtext" name="email" id="email" value="" tabindex="1" />
<input type="password" class="inputpassword" name="pass" id="pass" tabindex="2" />
<input type="checkbox" id="persistent" name="persistent" value="1" />
<input type="checkbox" name="safe" checked />
<SELECT name="locale"><option value="en_US">English</option><option value="fr_FR" selected="1">Français</option></SELECT>
<select name="tz"><option value="-5">EST</option><option value="1">CET</option></select>
<textarea name="note" rows="2">hello</textarea>
<label class="uiButton"><input value="Login" tabindex="4" type="submit" /></label>
<input type="button" name="cancel" value="Cancel" />
<input type="hidden" name="lsd" value="second" />
</form>
<p>Forgot your password?</p>
</body></html>
)html");

TEST(LoginPage, LoginFormFieldsAndAction)
{
    // FindForm picks the form whose text contains the marker. The result starts just after "<form"
    // and ends inside that form, so the paragraph after </form> is left out.
    const QString form = FindForm(kLoginPage, QStringLiteral("name=\"lsd\""));
    ASSERT_TRUE(form.startsWith(" method=\"POST\" action=\"https://login.facebook.com/"));
    EXPECT_FALSE(form.contains("Forgot"));

    QStringList fields;
    // With an empty second argument, the action comes back with &amp; turned into & and the fields
    // are appended to the list.
    EXPECT_EQ(s(ReadForm(form, QString(), fields)),
              "https://login.facebook.com/login.php?login_attempt=1&next=home");
    // Each entry is type, name and value joined by *ICED*. Values are kept as the page writes
    // them, entities included. The unchecked "persistent" box is absent and the checked "safe" box
    // with no value reads "on". Selects and the textarea have an empty type: "locale" takes its
    // selected option, "tz" has none selected and takes its first, and "note" is empty despite its
    // text. Nothing after the submit appears, neither the button nor the second lsd.
    EXPECT_EQ(fields,
              (QStringList{
                  QString::fromUtf8("hidden*ICED*charset_test*ICED*&euro;,&acute;,€,´,水,Д,Є"),
                  "hidden*ICED*lsd*ICED*8Xy_z",
                  "hidden*ICED*next*ICED*http://www.facebook.com/home.php",
                  "text*ICED*email*ICED*",
                  "password*ICED*pass*ICED*",
                  "checkbox*ICED*safe*ICED*on",
                  "*ICED*locale*ICED*fr_FR",
                  "*ICED*tz*ICED*-5",
                  "*ICED*note*ICED*",
                  "submit*ICED**ICED*Login",
              }));
    // Only &amp; is decoded in the handheld href; the %-escapes stay as written.
    EXPECT_EQ(s(HandheldLink(kLoginPage)),
              "http://m.facebook.com/?refsrc=http%3A%2F%2Fwww.facebook.com%2F&refid=8");
}

// Each token is present in more than one form: as window.Env members, in the logout form, and
// inside a big_pipe JSON string whose quotes and slashes are backslash-escaped. The user's name
// uses numeric HTML entities.
const QString kSignedInPage = QString::fromUtf8(R"html(<!DOCTYPE html>
<html><head><title>Facebook</title>
<script type="text/javascript">window.Env={user:100000123456789,method:"GET",post_form_id:"a1b2c3d4e5",fb_dtsg:"AQ9zY",start:(new Date()).getTime()};</script>
</head><body>
<div id="blueBar"><ul id="pageNav">
<li><a href="http://www.facebook.com/profile.php?id=100000123456789" id="navAccountName" class="navAccountName">J&#233;r&#244;me Dupont</a></li>
<li class="fb_menu" id="fb_menu_logout"><a href="http://www.facebook.com/logout.php?h=ab12&amp;t=1">Logout</a></li>
</ul></div>
<form method="get" action="/search.php" id="navSearch"><input type="text" name="q" /></form>
<form id="logout_form" method="post" action="http://www.facebook.com/logout.php" onsubmit="return true;"><input type="hidden" name="post_form_id" value="a1b2c3d4e5" autocomplete="off" /><input type="hidden" name="fb_dtsg" value="AQ9zY" /><input type="hidden" name="ref" value="mb" /><input type="hidden" name="h" value="ab12" /></form>
<script>big_pipe.onPageletArrive({"id":"pagelet_nav","content":{"html":"<form><input type=\"hidden\" name=\"user\" value=\"100000123456789\" \/><\/form><a href=\"http:\/\/www.facebook.com\/profile.php\" id=\"navAccountPic\"><img class=\"img\" src=\"http:\/\/profile.ak.fbcdn.net\/hprofile-ak-snc4\/123_q.jpg\" alt=\"\" \/><\/a>"}});</script>
<script>channelManager.iframeLoad("\/iframe\/11?r=http%3A%2F%2Fstatic.ak.fbcdn.net", "channel05", "p_100000123456789");</script>
</body></html>
)html");

TEST(SignedInPage, Tokens)
{
    // ScrapeSessionTokens returns the values in a SessionTokens record. The picture URL comes from
    // the escaped JSON, and its \/ sequences come back as plain slashes.
    const SessionTokens t = ScrapeSessionTokens(kSignedInPage);
    EXPECT_EQ(s(t.UserId), "100000123456789");
    EXPECT_EQ(s(t.PostFormId), "a1b2c3d4e5");
    EXPECT_EQ(s(t.FbDtsg), "AQ9zY");
    EXPECT_EQ(s(t.UserName), "J&#233;r&#244;me Dupont");  // kept as the page writes it
    EXPECT_EQ(s(t.PictureUrl), "http://profile.ak.fbcdn.net/hprofile-ak-snc4/123_q.jpg");
}

TEST(SignedInPage, ChannelLogoutLinkAndForm)
{
    EXPECT_EQ(s(ExtractChannelPage(kSignedInPage, "facebook.com")),
              "http://0.channel05.facebook.com/iframe/11?r=http%3A%2F%2Fstatic.ak.fbcdn.net");
    EXPECT_EQ(s(ExtractLogoutLink(kSignedInPage)), "http://www.facebook.com/logout.php?h=ab12&t=1");

    // The logout form is found by its id, so the search form before it is skipped, and the text
    // starts with that id attribute.
    const QString form = ExtractLogoutForm(kSignedInPage);
    ASSERT_TRUE(form.startsWith(" id=\"logout_form\""));
    QStringList fields;
    EXPECT_EQ(s(ReadForm(form, QString(), fields)), "http://www.facebook.com/logout.php");
    EXPECT_EQ(fields, (QStringList{"hidden*ICED*post_form_id*ICED*a1b2c3d4e5",
                                   "hidden*ICED*fb_dtsg*ICED*AQ9zY", "hidden*ICED*ref*ICED*mb",
                                   "hidden*ICED*h*ICED*ab12"}));
    // A page without a logout form or link gives empty text from both helpers rather than some
    // other match.
    EXPECT_EQ(s(ExtractLogoutForm(kLoginPage)), "");
    EXPECT_EQ(s(ExtractLogoutLink(kLoginPage)), "");
}

// Session is the process-wide record; each case starts from known values.
class SessionTokensTest : public ::testing::Test {
protected:
    // Setting every field to a known old value lets each case tell fields that were overwritten
    // from fields that were cleared or left alone. The lock is taken because Session is shared.
    void SetUp() override
    {
        std::lock_guard lock(Session.DataLock);
        Session.UserId = "old-id";
        Session.PostFormId = "old-form";
        Session.FbDtsg = "old-dtsg";
        Session.UserName = "Old Name";
        Session.FirstName = "Old";
        Session.ChannelName = "channel99";
        Session.PictureUrl = "http://old/pic.jpg";
    }
};

TEST_F(SessionTokensTest, FillsSessionFromSignedInPage)
{
    // Unlike ScrapeSessionTokens, this writes straight into the shared Session. FirstName and
    // ChannelName come back empty even though SetUp filled them, so the call clears fields that
    // the page does not supply.
    ExtractSessionTokens(kSignedInPage);
    std::lock_guard lock(Session.DataLock);
    EXPECT_EQ(s(Session.UserId), "100000123456789");
    EXPECT_EQ(s(Session.PostFormId), "a1b2c3d4e5");
    EXPECT_EQ(s(Session.FbDtsg), "AQ9zY");
    EXPECT_EQ(s(Session.UserName), "J&#233;r&#244;me Dupont");
    EXPECT_EQ(s(Session.PictureUrl), "http://profile.ak.fbcdn.net/hprofile-ak-snc4/123_q.jpg");
    EXPECT_EQ(s(Session.FirstName), "");
    EXPECT_EQ(s(Session.ChannelName), "");
}

// Each case pairs a page fragment with the Session values expected after ExtractSessionTokens
// reads it.
struct PartialCase {
    const char *name;
    const char *page;
    const char *userId;
    const char *postFormId;
    const char *fbDtsg;
    const char *userName;
    const char *pictureUrl;  // the picture is left alone when the page does not name one
};

TEST_F(SessionTokensTest, PartialPages)
{
    // Reading goes user, form id, dtsg, name, then picture. A missing user or an unterminated
    // value stops all later reads, so fb_dtsg stays empty in the "unterminated form id" case even
    // though it appears earlier in the text. An absent form id is only skipped. A name input beats
    // a user: member. In each stopped case the fields not reached come back empty, except the
    // picture, which keeps its old value.
    const PartialCase cases[] = {
        {"user input", "<input name=\"user\" value=\"123\">", "123", "", "", "",
         "http://old/pic.jpg"},
        {"user member", "{user:456,post_form_id:\"p\",fb_dtsg:\"d\"}", "456", "p", "d", "",
         "http://old/pic.jpg"},
        {"input wins over member", "{user:456,x:\"name=\\\"user\\\" value=\\\"789\\\"\"}", "789",
         "", "", "", "http://old/pic.jpg"},
        {"no user: nothing read", "post_form_id:\"p\",fb_dtsg:\"d\"", "", "", "", "",
         "http://old/pic.jpg"},
        {"unterminated user", "name=\"user\" value=\"123", "", "", "", "", "http://old/pic.jpg"},
        {"unterminated form id ends all", "user:1,fb_dtsg:\"d\",post_form_id:\"p", "1", "", "", "",
         "http://old/pic.jpg"},
        {"missing form id is skipped", "user:1,fb_dtsg:\"d\"", "1", "", "d", "",
         "http://old/pic.jpg"},
        {"name without link end ends all",
         "user:1,<a id=\"navAccountName\">Ann<b> id=\"navAccountPic\"><img class=\"img\" "
         "src=\"http://p/x.jpg\"",
         "1", "", "", "", "http://old/pic.jpg"},
        {"picture",
         "user:1,<a id=\"navAccountName\" x=1>Ann Lee</a> id=\"navAccountPic\"><img class=\"img\" "
         "src=\"http:\\/\\/p\\/y.jpg\"",
         "1", "", "", "Ann Lee", "http://p/y.jpg"},
    };
    for (const auto &c : cases) {
        // The fixture runs SetUp once per TEST_F, so each row calls it again to reset Session
        // before it is read.
        SetUp();
        ExtractSessionTokens(QString::fromUtf8(c.page));
        std::lock_guard lock(Session.DataLock);
        EXPECT_EQ(s(Session.UserId), c.userId) << c.name;
        EXPECT_EQ(s(Session.PostFormId), c.postFormId) << c.name;
        EXPECT_EQ(s(Session.FbDtsg), c.fbDtsg) << c.name;
        EXPECT_EQ(s(Session.UserName), c.userName) << c.name;
        EXPECT_EQ(s(Session.PictureUrl), c.pictureUrl) << c.name;
        EXPECT_EQ(s(Session.FirstName), "") << c.name;
        EXPECT_EQ(s(Session.ChannelName), "") << c.name;
    }
}

}  // namespace
