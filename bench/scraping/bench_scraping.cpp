// The scraping helpers on generated pages shaped like the service's signed-in page (stories
// with links, JavaScript-escaped pagelets and small forms; the tokens, the login form and the
// logout form at the very end, so every search crosses the whole page). Each benchmark sweeps
// the page size from 64 KB to 1 MB; the fitted complexity should come out as O(N).
#include "protocol/BuddyList.h"
#include "protocol/Channel.h"
#include "protocol/Friends.h"
#include "protocol/History.h"
#include "session/Scraping.h"
#include "session/SessionEvents.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <map>

using namespace parloo;

namespace {

QString storyChunk(int i)
{
    // The number is formatted once; arg(n) replaces every %1 in the literal with the same text.
    const QString n = QString::number(i);
    return QStringLiteral("<div class=\"story\" id=\"s%1\"><a "
                          "href=\"http://www.facebook.com/profile.php?id=%1&amp;ref=nf\">"
                          "Name %1 &amp; friend &#233;&#244; &lt;3</a>\n"
                          "<script>big_pipe.onPageletArrive({\"id\":\"p%1\",\"html\":\"<span "
                          "class=\\\"t\\\">J\\u00e9r\\u00f4me "
                          "\\u2764 said \\\"hi\\\" \\u00e0 \\u00e7a<\\/span><a "
                          "href=\\\"http:\\/\\/www.facebook.com\\/%1\\\">x<\\/a>\"});"
                          "</script>\n"
                          "<form method=\"post\" action=\"/ajax/like.php?i=%1\"><input "
                          "type=\"hidden\" name=\"post_form_id\" "
                          "value=\"x%1\"><input type=\"hidden\" name=\"fb_dtsg\" "
                          "value=\"y\"><input type=\"checkbox\" name=\"c%1\" "
                          "checked><select name=\"s\"><option value=\"1\">a</option><option "
                          "value=\"2\" selected>b</option>"
                          "</select><input type=\"submit\" value=\"Like\"></form>\n</div>\n")
        .arg(n);
}

// The login form carries exactly three named fields (lsd, email, pass), which is the count
// BM_FindFormFormFields checks. The escaped src of the pagelet picture is the address
// BM_ExtractSessionTokens expects once its \/ escapes are undone.
const QString kTail = QStringLiteral(
    "<script>window.Env={user:100000123456789,post_form_id:\"a1b2c3d4e5\",fb_dtsg:\"AQ9zY\"};</"
    "script>\n"
    "<a href=\"http://www.facebook.com/profile.php\" id=\"navAccountName\" class=\"n\">Ann "
    "Lee</a>\n"
    "<script>x({\"html\":\"<a id=\\\"navAccountPic\\\"><img class=\\\"img\\\" "
    "src=\\\"http:\\/\\/p.h\\/q.jpg\\\">\"});"
    "channelManager.iframeLoad(\"\\/iframe\\/11\", \"channel05\", \"p\");</script>\n"
    "<form method=\"POST\" action=\"https://login.facebook.com/login.php?login_attempt=1\" "
    "id=\"login_form\">"
    "<input type=\"hidden\" name=\"lsd\" value=\"8Xy_z\"><input type=\"text\" name=\"email\" "
    "value=\"\">"
    "<input type=\"password\" name=\"pass\"></form>\n"
    "<form id=\"logout_form\" method=\"post\" action=\"/logout.php\"><input type=\"hidden\" "
    "name=\"h\" value=\"1\"></form>\n"
    "</body></html>\n");

// A page of about `size` UTF-16 units, built once per size.
const QString &page(qsizetype size)
{
    // Keyed by requested size, so every benchmark and repetition at one size shares one page.
    // References handed out stay valid because std::map nodes never move when other sizes are
    // inserted.
    static std::map<qsizetype, QString> cache;
    auto it = cache.find(size);
    if (it != cache.end())
        return it->second;
    QString p =
        QStringLiteral("<!DOCTYPE html>\n<html><head><title>Facebook</title></head><body>\n");
    // Chunks are added while page plus tail is still short of the target. The result is at least
    // size units and overshoots by less than one chunk, unless header and tail alone already reach
    // it.
    for (int i = 0; p.size() + kTail.size() < size; ++i)
        p += storyChunk(i);
    p += kTail;
    return cache.emplace(size, std::move(p)).first->second;
}

void sweep(benchmark::internal::Benchmark *b)
{
    // Multiplier 2 from 65536 to 1048576 gives five sizes (64, 128, 256, 512 and 1024 KiB). oN
    // fits the timings against the N that finish() sets.
    b->RangeMultiplier(2)->Range(64 << 10, 1 << 20)->Complexity(benchmark::oN);
}

void finish(benchmark::State &state, const QString &input)
{
    // N is the real length in UTF-16 units, not the requested range, since page() overshoots the
    // target. Bytes are iterations × units × sizeof(QChar), i.e. two bytes per unit.
    state.SetComplexityN(input.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * input.size() * int64_t(sizeof(QChar)));
}

void BM_PieceAfter(benchmark::State &state)
{
    const QString &p = page(state.range(0));
    const QString marker = QStringLiteral("<div class=\"story\"");
    // Uses the count less one, the highest index PieceCount reports, so the lookup has to run past
    // every story to the last one before the tail.
    const int last = PieceCount(p, marker) - 1;
    // DoNotOptimize keeps the otherwise unused result from being dropped, so the call is really
    // timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(PieceAfter(p, marker, last));
    finish(state, p);
}
BENCHMARK(BM_PieceAfter)->Apply(sweep);

void BM_PieceAfterNoCase(benchmark::State &state)
{
    const QString &p = page(state.range(0));
    // The marker is in another case than the page so that only a case-blind match finds it.
    const QString marker = QStringLiteral("<DIV class=\"STORY\"");
    // The count uses the page's own lower-case marker. The upper-case one would count no pieces
    // and make last equal -1.
    const int last = PieceCount(p, QStringLiteral("<div class=\"story\"")) - 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(PieceAfterNoCase(p, marker, last));
    finish(state, p);
}
BENCHMARK(BM_PieceAfterNoCase)->Apply(sweep);

void BM_FindFormFormFields(benchmark::State &state)
{
    const QString &p = page(state.range(0));
    QStringList fields;
    for (auto _ : state) {
        // The lsd field sits only in the login form at the end of the page. Both the form search
        // and the field reading are inside the timed loop.
        const QString form = FindForm(p, QStringLiteral("name=\"lsd\""));
        // Cleared each time so that the size check after the loop sees the output of a single
        // call.
        fields.clear();
        FormFields(form, fields);
        benchmark::DoNotOptimize(fields);
    }
    // Anything but three fields means the login form was missed or misread. The run is then
    // reported as an error instead of a timing.
    if (fields.size() != 3)
        state.SkipWithError("login form not found");
    finish(state, p);
}
BENCHMARK(BM_FindFormFormFields)->Apply(sweep);

// Every tag of the page read as one form: thousands of inputs, selects and options.
void BM_FormFieldsWholePage(benchmark::State &state)
{
    const QString &p = page(state.range(0));
    QStringList fields;
    for (auto _ : state) {
        fields.clear();
        // The whole page is passed as the form, so every story's inputs, checkboxes, selects and
        // options are read.
        FormFields(p, fields);
        benchmark::DoNotOptimize(fields);
    }
    finish(state, p);
}
BENCHMARK(BM_FormFieldsWholePage)->Apply(sweep);

void BM_ExtractSessionTokens(benchmark::State &state)
{
    const QString &p = page(state.range(0));
    for (auto _ : state)
        ExtractSessionTokens(p);
    // Checked once, outside the timed loop. The expected address only appears after the tail's
    // escaped src has been found and its \/ escapes undone, so a match proves the search reached
    // the end.
    if (ScrapeSessionTokens(p).PictureUrl != QLatin1StringView("http://p.h/q.jpg"))
        state.SkipWithError("tokens not found");
    finish(state, p);
}
BENCHMARK(BM_ExtractSessionTokens)->Apply(sweep);

void BM_UnescapeUnicode(benchmark::State &state)
{
    const QString &p = page(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(UnescapeUnicode(p));
    finish(state, p);
}
BENCHMARK(BM_UnescapeUnicode)->Apply(sweep);

void BM_DecodeEntities(benchmark::State &state)
{
    const QString &p = page(state.range(0));
    // Each story link holds &amp;, &lt; and numeric references, plus the &amp; inside its href.
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeEntities(p));
    finish(state, p);
}
BENCHMARK(BM_DecodeEntities)->Apply(sweep);

// Unfinished references with one ";" at the very end: looking for the ";" of every "&#"
// would make this quadratic.
void BM_DecodeEntitiesUnterminated(benchmark::State &state)
{
    // Three-unit pieces repeated range/3 times, plus the one ';'. For example, 65536/3 = 21845
    // copies give 65535 units, and the ';' makes 65536.
    const QString text = QStringLiteral("&#1").repeated(state.range(0) / 3) + u';';
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeEntities(text));
    finish(state, text);
}
BENCHMARK(BM_DecodeEntitiesUnterminated)->Apply(sweep);

// Many "<form" openings without any end tag.
void BM_FindFormUnclosed(benchmark::State &state)
{
    // The unit is 22 units long, so 65536/22 = 2978 copies give 65516 units. The lsd marker never
    // occurs, so the search cannot stop early.
    const QString text = QStringLiteral("<form a><input name=x>").repeated(state.range(0) / 22);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindForm(text, QStringLiteral("name=\"lsd\"")));
    finish(state, text);
}
BENCHMARK(BM_FindFormUnclosed)->Apply(sweep);

void BM_EscapeUnicode(benchmark::State &state)
{
    // Built outside the timing from the unescaped page, so the text holds the non-ASCII characters
    // EscapeUnicode has to escape. N is this text's length, shorter than the page because escapes
    // collapse.
    const QString text = UnescapeUnicode(page(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(EscapeUnicode(text));
    finish(state, text);
}
BENCHMARK(BM_EscapeUnicode)->Apply(sweep);

// The readers of the service's JSON answers, from 64 KiB to 4 MiB of answer.
void bigSweep(benchmark::internal::Benchmark *b)
{
    // Multiplier 4 from 65536 to 4194304 gives four sizes: 64 KiB, 256 KiB, 1 MiB and 4 MiB.
    b->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->Complexity(benchmark::oN);
}

// `unit` repeated to about `size` characters.
QString repeatedTo(const QString &unit, qsizetype size)
{
    // Integer division may fall short of size by less than one unit. The max keeps at least one
    // copy when size is below the unit's length.
    return unit.repeated(std::max<qsizetype>(1, size / unit.size()));
}

void BM_ReadJsonString(benchmark::State &state)
{
    const QString text =
        repeatedTo(QStringLiteral(R"(she said \"yes\", then \/left \u00e9t\u00e9 )"),
                   state.range(0)) +
        u'"';
    QString out;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadJsonString(text, 0, out));
    finish(state, text);
}
BENCHMARK(BM_ReadJsonString)->Apply(bigSweep);

// A message whose text never closes: one pass, not one per escaped quote.
void BM_ParseMessageUnclosed(benchmark::State &state)
{
    // A fresh TMSg each iteration keeps one call's members from carrying into the next.
    const QString text = QStringLiteral(R"({"t":"msg","ms":[{"msg":{"text":")") +
                         repeatedTo(QStringLiteral(R"(\"x\", )"), state.range(0));
    for (auto _ : state) {
        TMSg m;
        ParseMessage(text, m);
        benchmark::DoNotOptimize(m);
    }
    finish(state, text);
}
BENCHMARK(BM_ParseMessageUnclosed)->Apply(bigSweep);

void BM_ReadDirectoryPage(benchmark::State &state)
{
    // Each unit is one complete entry with a quoted decimal id, a title with escaped tags and
    // quotes, and an escaped picture address, followed by a comma.
    const QString text = repeatedTo(
        QStringLiteral(
            R"({"id":"200000000001","title":"<b>Eve<\/b> \"E\"","pic":"http:\/\/p\/1.jpg","subtext":""},)"),
        state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadDirectoryPage(text));
    finish(state, text);
}
BENCHMARK(BM_ReadDirectoryPage)->Apply(bigSweep);

// Id members without the delimiters the entry needs: every search ends at the next entry.
void BM_ReadDirectoryPageBroken(benchmark::State &state)
{
    // The id is unquoted, no comma follows it and the title's quote never closes.
    const QString text = repeatedTo(QStringLiteral(R"({"id":1 "title":"x )"), state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadDirectoryPage(text));
    finish(state, text);
}
BENCHMARK(BM_ReadDirectoryPageBroken)->Apply(bigSweep);

// A full poll: every directory friend online, half of them named only in the info part.
void BM_ReadAvailableBuddiesFull(benchmark::State &state)
{
    // The divisor ties the friend count to the range so the answer grows linearly with it. For
    // example, 65536/120 gives 546 friends.
    const int n = int(state.range(0) / 120);
    QStringList directory, stamps;
    QString available, infos;
    for (int i = 0; i < n; ++i) {
        const QString id = QString::number(300000000000LL + i);
        // Only even-numbered friends get a directory line ("X<id>:Friend <id>") and a matching
        // ":0" stamp. The odd ones exist only in the answer.
        if (i % 2 == 0) {
            directory.append(QLatin1Char('X') + id + QStringLiteral(":Friend ") + id);
            stamps.append(QStringLiteral("Friend ") + id + QStringLiteral(":0"));
        }
        // The first member has no leading comma, so the two parts form valid JSON objects.
        available += (i ? QStringLiteral(",\"") : QStringLiteral("\"")) + id +
                     QStringLiteral(R"(":{"i":false,"fl":["10"]})");
        infos += (i ? QStringLiteral(",\"") : QStringLiteral("\"")) + id +
                 QStringLiteral(R"(":{"name":"Friend \"F\" <\/b>","firstName":"F"})");
    }
    const QString answer = QStringLiteral(R"({"nowAvailableList":{)") + available +
                           QStringLiteral(R"(},"wasAvailableIDs":[],"userInfos":{)") + infos +
                           QStringLiteral("}}}");
    for (auto _ : state) {
        // Fresh copies are taken inside the loop, so every iteration starts from the same
        // directory whatever the call writes into them. The copying is part of the timing.
        QStringList buddy = directory, signOn = stamps;
        QString info;
        benchmark::DoNotOptimize(ReadAvailableBuddies(answer, true, buddy, signOn, info));
    }
    finish(state, answer);
}
BENCHMARK(BM_ReadAvailableBuddiesFull)->Apply(bigSweep);

void BM_ShowHistoryMessages(benchmark::State &state)
{
    // The text holds an escaped quote and a "}, c" inside the string, so a reader that stopped at
    // the first closing brace would cut the record short. The last record keeps its trailing comma
    // before "]".
    const QString text =
        QStringLiteral(R"({"history":[)") +
        repeatedTo(
            QStringLiteral(
                R"({"type":"msg","msg":{"text":"a \"b\"}, c"},"from":200,"to":100,"time":1292000000000,"clientTime":0},)"),
            state.range(0)) +
        QStringLiteral("]}");
    for (auto _ : state)
        benchmark::DoNotOptimize(ShowHistoryMessages(text, HistoryShow::All));
    finish(state, text);
}
BENCHMARK(BM_ShowHistoryMessages)->Apply(bigSweep);

// Message starts without any end: each message's reading stops at the next start.
void BM_ShowHistoryMessagesUnclosed(benchmark::State &state)
{
    // Every unit opens a text with an escaped quote and leaves it unclosed.
    const QString text = repeatedTo(QStringLiteral(R"("msg":{"text":"\" )"), state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ShowHistoryMessages(text, HistoryShow::All));
    finish(state, text);
}
BENCHMARK(BM_ShowHistoryMessagesUnclosed)->Apply(bigSweep);

void BM_UnreadConversationIds(benchmark::State &state)
{
    // The quotes are backslash-escaped, as inside a JavaScript string, and each unit is one id
    // member followed by a small object.
    const QString text =
        repeatedTo(QStringLiteral(R"(,\"200000000001\":{\"m\":2})"), state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(UnreadConversationIds(text));
    finish(state, text);
}
BENCHMARK(BM_UnreadConversationIds)->Apply(bigSweep);

}  // namespace

// Supplies main(), which reads the benchmark command-line flags and runs every registered
// benchmark.
BENCHMARK_MAIN();
