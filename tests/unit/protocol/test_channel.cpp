/*
 * Table tests for the channel helpers that read long-poll answers and build poll addresses.
 * Members are found by their markers and cut at the next delimiter, so fragments that are not
 * valid JSON, such as trailing commas, are still read. The helpers covered are sequence and sender
 * extraction, message parsing, line-break normalising, classification of events, answers and
 * reconnect replies, and poll address building. ReconnectRules and PollAddresses install endpoints
 * with SetEndpoints, which later calls read, and PollAddresses puts the defaults back before it
 * ends.
 */
#include "protocol/Channel.h"
#include "session/Endpoints.h"

#include <gtest/gtest.h>

using namespace parloo;

// ExtractSeq takes the text after "seq": up to a "," or "}", while ExtractFrom needs a "," after
// its value; either gives "0" when the member or its delimiter is missing. So {"from":12} yields
// "0". The value 4294967296, one above the 32-bit range, comes back unchanged as text.
TEST(ChannelParsing, ExtractSeqAndFrom)
{
    // One answer together with the seq and from strings expected from it.
    struct Row {
        const char *text;
        const char *seq;
        const char *from;
    };
    const Row rows[] = {
        {R"({"t":"msg","seq":12,"from":345,"x":1})", "12", "345"},
        {R"({"t":"fullReload","seq":7})", "7", "0"},  // no "," after seq: up to "}"
        {R"({"t":"continue"})", "0", "0"},  // members absent
        {R"("seq":9)", "0", "0"},  // neither delimiter
        {R"({"from":4294967296,"seq":3,"type":"typ"})", "3", "4294967296"},
        {R"({"from":12})", "0", "0"},  // from without ","
    };
    for (const Row &r : rows) {
        // Tags every failure in the loop with the answer it came from.
        SCOPED_TRACE(r.text);
        EXPECT_EQ(ExtractSeq(QString::fromUtf8(r.text)), QLatin1String(r.seq));
        EXPECT_EQ(ExtractFrom(QString::fromUtf8(r.text)), QLatin1String(r.from));
    }
}

// Every kind of line break becomes the one the pages take, so no lone CR reaches a page or a log.
TEST(ChannelParsing, ChatTextLinesGivesEveryBreakAsLfCr)
{
    // Each LF, CR LF and lone CR becomes one LF CR pair. An existing LF CR counts as two breaks,
    // so "a\n\rb" gives two pairs. Likewise "a\r\rb\r" holds three lone CRs and gives three pairs.
    const struct {
        const char16_t *decoded;
        const char16_t *lines;
    } rows[] = {
        {u"a\nb", u"a\n\rb"},       {u"a\r\nb", u"a\n\rb"},
        {u"a\rb", u"a\n\rb"},       {u"a\r\rb\r", u"a\n\r\n\rb\n\r"},
        {u"a\n\rb", u"a\n\r\n\rb"}, {u"plain", u"plain"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(ChatTextLines(QString::fromUtf16(r.decoded)), QString::fromUtf16(r.lines))
            << QString::fromUtf16(r.decoded).toStdString();
    }
}

// ParseMessage fills Text, Time, FromId and FromName from the first entry of "ms". Texts and names
// are JSON-decoded, and breaks in the text go through ChatTextLines, so "two\nlines" comes out as
// "two\n\rlines". Time is clientTime when it is not 0: the first row gives 1292000000123, and the
// second, with clientTime 0, gives 5000.
TEST(ChannelParsing, ParseMessageTable)
{
    struct Row {
        const char *answer;
        const char *text;
        const char *time;
        const char *from;
        const char *fromName;
    };
    const Row rows[] = {
        {R"({"t":"msg","ms":[{"type":"msg","msg":{"text":"hi \u00e9t\u00e9","time":1292000000000,"clientTime":1292000000123,"msgID":"1"},"from":1001,"to":1002,"from_name":"Ann \u00c9","to_name":"B"}]})",
         "hi \u00e9t\u00e9", "1292000000123", "1001", "Ann \u00c9"},
        // clientTime 0: the service's time
        {R"({"t":"msg","ms":[{"msg":{"text":"x, \"y\"","time":5000,"clientTime":0,"msgID":"1"},"from":7,"from_name":"Z"}]})",
         R"(x, "y")", "5000", "7", "Z"},
        // an escaped quote before a comma is text; names and texts are JSON-decoded
        {R"({"t":"msg","ms":[{"msg":{"text":"she said \"yes\", then left","time":1,"clientTime":2,"msgID":"1"},"from":8,"from_name":"<b>Eve<\/b> \"E\", Jr"}]})",
         R"(she said "yes", then left)", "2", "8", R"(<b>Eve</b> "E", Jr)"},
        {R"({"t":"msg","ms":[{"msg":{"text":"C:\\dir\\ \/ two\nlines","time":1,"clientTime":2,"msgID":"1"},"from":9,"from_name":"N"}]})",
         "C:\\dir\\ / two\n\rlines", "2", "9", "N"},
        // stops at the first missing member: text only
        {R"({"t":"msg","ms":[{"msg":{"text":"only","x":1}]})", "only", "", "", ""},
        {R"({"t":"msg"})", "", "", "", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.answer);
        // A fresh TMSg per row, so every field the parser never reaches stays empty, as the last
        // two rows expect.
        TMSg m;
        ParseMessage(QString::fromUtf8(r.answer), m);
        EXPECT_EQ(m.Text, QString::fromUtf8(r.text));
        EXPECT_EQ(m.Time, QLatin1String(r.time));
        EXPECT_EQ(m.FromId, QLatin1String(r.from));
        EXPECT_EQ(m.FromName, QString::fromUtf8(r.fromName));
    }
}

// ClassifyEvent sees Typing for a "typ" entry without text. A text counts as a Message only with
// the "t":"msg" marker. ClassifyAnswer maps "refresh" and error 1357001 to Reconnect, "fullReload"
// to TakeSeq, and error 0 to Nothing. Only the HTML error page depends on the count: Nothing at 0,
// GiveUp at 2. Empty and garbage answers give Nothing at either count.
TEST(ChannelParsing, EventAndAnswerRules)
{
    struct Row {
        const char *answer;
        ChannelEvent event;
        ChannelAction action;  // with ReconnectCount 0
        // The action for the same answer when ClassifyAnswer is given a count of 2.
        ChannelAction actionAfterTwo;
    };
    const Row rows[] = {
        {R"({"t":"msg","ms":[{"type":"typ","st":1}],"from":3,)", ChannelEvent::Typing,
         ChannelAction::Nothing, ChannelAction::Nothing},
        // typing plus text plus message marker: a message
        {R"({"t":"msg","ms":[{"type":"typ","msg":{"text":"a",}}]})", ChannelEvent::Message,
         ChannelAction::Nothing, ChannelAction::Nothing},
        // typing plus text without the message marker: neither
        {R"({"ms":[{"type":"typ","msg":{"text":"a",}}]})", ChannelEvent::None,
         ChannelAction::Nothing, ChannelAction::Nothing},
        {R"({"t":"continue"})", ChannelEvent::None, ChannelAction::Nothing, ChannelAction::Nothing},
        {R"({"t":"refresh"})", ChannelEvent::None, ChannelAction::Reconnect,
         ChannelAction::Reconnect},
        {R"({"error":1357001})", ChannelEvent::None, ChannelAction::Reconnect,
         ChannelAction::Reconnect},
        {R"({"error":0,"seq":4})", ChannelEvent::None, ChannelAction::Nothing,
         ChannelAction::Nothing},
        {R"({"t":"fullReload","seq":4})", ChannelEvent::None, ChannelAction::TakeSeq,
         ChannelAction::TakeSeq},
        {R"(<html>"error"</html>)", ChannelEvent::None, ChannelAction::Nothing,
         ChannelAction::GiveUp},
        {"", ChannelEvent::None, ChannelAction::Nothing, ChannelAction::Nothing},
        {"garbage", ChannelEvent::None, ChannelAction::Nothing, ChannelAction::Nothing},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.answer);
        const QString a = QString::fromUtf8(r.answer);
        EXPECT_EQ(ClassifyEvent(a), r.event);
        EXPECT_EQ(ClassifyAnswer(a, 0), r.action);
        EXPECT_EQ(ClassifyAnswer(a, 2), r.actionAfterTwo);
    }
}

TEST(ChannelParsing, ReconnectRules)
{
    // Default endpoints first, so the marker is built from the default web host that the next
    // check spells out.
    SetEndpoints(TEndpoints{});
    const QString home = HomeRedirectMarker();
    EXPECT_EQ(home, QStringLiteral("window.location.replace(\"http:\\/\\/www.facebook.com\\/home"));
    struct Row {
        QString answer;
        int count;
        ReconnectOutcome outcome;
    };
    const Row rows[] = {
        {QStringLiteral(
             "{\"error\":1357001,\"errorSummary\":\"You must be logged in to do that.\"}"),
         1, ReconnectOutcome::Expired},
        {QStringLiteral("You must be logged in"), 3, ReconnectOutcome::Expired},
        {QStringLiteral("<title>Facebook | Error</title>"), 1, ReconnectOutcome::Lost},
        {QStringLiteral("{\"host\":\"ch2\",\"seq\":3}"), 2, ReconnectOutcome::Lost},
        {QStringLiteral("<script>") + home + QStringLiteral("\")</script>"), 1,
         ReconnectOutcome::KeepPolling},
        {QStringLiteral("{\"host\":\"ch2\",\"seq\":3}"), 1, ReconnectOutcome::NewChannel},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.answer.toStdString());
        // A logged-out answer is Expired at counts 1 and 3, and an error page title is Lost. A
        // host answer gives NewChannel at count 1 but Lost at count 2. A page holding the home
        // redirect marker gives KeepPolling.
        EXPECT_EQ(ClassifyReconnect(r.answer, r.count, home), r.outcome);
    }
}

// ChannelPollUrl joins "0.", the channel and the channel domain into the host. The path holds the
// optional fourth argument or 0, then "true" without that argument and "false" with it, then "p_"
// + user + "=" + seq. With the argument, the query also ends in "%20".
TEST(ChannelParsing, PollAddresses)
{
    TEndpoints e;
    e.ChannelDomain = QStringLiteral("service.localhost:8123");
    SetEndpoints(e);
    EXPECT_EQ(
        ChannelPollUrl(QStringLiteral("ch1"), QStringLiteral("100"), 0),
        QStringLiteral("http://0.ch1.service.localhost:8123/x/0/true/p_100=0?__a=1&nctr[n]=1"));
    EXPECT_EQ(
        ChannelPollUrl(QStringLiteral("ch1"), QStringLiteral("100"), 5,
                       QStringLiteral("1234567890")),
        QStringLiteral(
            "http://0.ch1.service.localhost:8123/x/1234567890/false/p_100=5?__a=1&nctr[n]=1%20"));
    // Back to defaults, so later tests do not build addresses on the test domain.
    SetEndpoints(TEndpoints{});
}
