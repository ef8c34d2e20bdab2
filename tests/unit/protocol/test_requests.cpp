/*
 * Tests the readers that pull values out of service answers for later requests: composer ids,
 * share previews, list members, member field names and success markers. When a value is not found,
 * the id, link, URL and member readers give the string "0" rather than an empty one, and the tests
 * check that case.
 */
#include "protocol/Requests.h"
#include "protocol/Sending.h"

#include <gtest/gtest.h>

using namespace parloo;

TEST(RequestParsing, ComposerIds)
{
    // The id lies between entity-encoded quotes; without the closing one the result is "0".
    EXPECT_EQ(ExtractComposerId(QStringLiteral("x UIComposer.focusInstance(&quot;c4ab&quot;) y")),
              QStringLiteral("c4ab"));
    EXPECT_EQ(ExtractComposerId(QStringLiteral("UIComposer.focusInstance(&quot;c4ab")),
              QStringLiteral("0"));
    EXPECT_EQ(ExtractComposerId(QString()), QStringLiteral("0"));
    EXPECT_EQ(ExtractLinkComposerId(QStringLiteral("NewHighLight\\\"  id=\\\"u123\\\" x")),
              QStringLiteral("u123"));
    EXPECT_EQ(ExtractLinkComposerId(QStringLiteral("nothing")), QStringLiteral("0"));
}

TEST(RequestParsing, SharePreview)
{
    // Title and summary come from the first and second inline-edit spans with "&#039;" decoded.
    // The final URL loses its escaped slashes.
    const QString answer = QStringLiteral(
        "<span class=\\\"UIShareStage_InlineEdit inline_edit\\\">Parloo&#039;s page</span>"
        "<span class=\\\"UIShareStage_InlineEdit inline_edit\\\">Chat it&#039;s free</span>"
        "<input name=\\\"attachment[params][finalUrl]\\\" "
        "value=\\\"http:\\/\\/www.parloo.example\\/\\\" />");
    const TSharePreview p = ExtractSharePreview(answer);
    EXPECT_EQ(p.Title, QStringLiteral("Parloo's page"));
    EXPECT_EQ(p.Summary, QStringLiteral("Chat it's free"));
    EXPECT_EQ(p.FinalUrl, QStringLiteral("http://www.parloo.example/"));
    const TSharePreview none = ExtractSharePreview(QStringLiteral("nothing"));
    EXPECT_TRUE(none.Title.isEmpty());
    EXPECT_EQ(none.FinalUrl, QStringLiteral("0"));
}

TEST(RequestParsing, MembersOfAList)
{
    const QString answer = QStringLiteral("new ListEditor(&quot;77&quot;, [1234,55,9]);");
    // The text after the list id's closing quote up to ")", so "78" gives "0".
    const QString members = ExtractMembers(answer, QStringLiteral("77"));
    EXPECT_EQ(members, QStringLiteral(", [1234,55,9]"));
    EXPECT_EQ(ExtractMembers(answer, QStringLiteral("78")), QStringLiteral("0"));
    struct Row {
        const char *id;
        bool member;
    };
    // Only whole numbers match: 123, 5 and 34 are parts of members and fail.
    const Row rows[] = {{"1234", true}, {"55", true}, {"9", true},
                        {"123", false}, {"5", false}, {"34", false}};
    for (const Row &r : rows)
        EXPECT_EQ(MembersContain(members, QLatin1String(r.id)), r.member) << r.id;
    EXPECT_TRUE(MembersContain(QStringLiteral("[7]"), QStringLiteral("7")));
}

TEST(RequestParsing, MemberFieldNamesAreHex)
{
    // The index is written in upper-case hex: 10 is "A", 16 is "10".
    EXPECT_EQ(MemberFieldName(0), QStringLiteral("members[0]"));
    EXPECT_EQ(MemberFieldName(9), QStringLiteral("members[9]"));
    EXPECT_EQ(MemberFieldName(10), QStringLiteral("members[A]"));
    EXPECT_EQ(MemberFieldName(16), QStringLiteral("members[10]"));
}

TEST(RequestParsing, SuccessMarkers)
{
    struct Row {
        const char *answer;
        bool ok;
    };
    // Either error 0 or the "No error." description alone is enough; an error number or an empty
    // answer fails.
    const Row rows[] = {
        {R"(for (;;);{"error":0,"errorDescription":"No error."})", true},
        {R"({"errorDescription":"No error."})", true},
        {R"({"error":0})", true},
        {R"({"error":1356003,"errorDescription":"Send destination not online"})", false},
        {"", false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(AnswerSucceeded(QString::fromUtf8(r.answer)), r.ok) << r.answer;
}
