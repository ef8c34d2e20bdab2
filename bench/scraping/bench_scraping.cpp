// The scraping helpers on generated pages shaped like the service's signed-in page (stories
// with links, JavaScript-escaped pagelets and small forms; the tokens, the login form and the
// logout form at the very end, so every search crosses the whole page). Each benchmark sweeps
// the page size from 64 KB to 1 MB; the fitted complexity should come out as O(N).
#include "session/Scraping.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <map>

using namespace parloo;

namespace {

QString storyChunk(int i)
{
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
    static std::map<qsizetype, QString> cache;
    auto it = cache.find(size);
    if (it != cache.end())
        return it->second;
    QString p =
        QStringLiteral("<!DOCTYPE html>\n<html><head><title>Facebook</title></head><body>\n");
    for (int i = 0; p.size() + kTail.size() < size; ++i)
        p += storyChunk(i);
    p += kTail;
    return cache.emplace(size, std::move(p)).first->second;
}

void sweep(benchmark::internal::Benchmark *b)
{
    b->RangeMultiplier(2)->Range(64 << 10, 1 << 20)->Complexity(benchmark::oN);
}

void finish(benchmark::State &state, const QString &input)
{
    state.SetComplexityN(input.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * input.size() * int64_t(sizeof(QChar)));
}

void BM_PieceAfter(benchmark::State &state)
{
    const QString &p = page(state.range(0));
    const QString marker = QStringLiteral("<div class=\"story\"");
    const int last = PieceCount(p, marker) - 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(PieceAfter(p, marker, last));
    finish(state, p);
}
BENCHMARK(BM_PieceAfter)->Apply(sweep);

void BM_PieceAfterNoCase(benchmark::State &state)
{
    const QString &p = page(state.range(0));
    const QString marker = QStringLiteral("<DIV class=\"STORY\"");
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
        const QString form = FindForm(p, QStringLiteral("name=\"lsd\""));
        fields.clear();
        FormFields(form, fields);
        benchmark::DoNotOptimize(fields);
    }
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
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeEntities(p));
    finish(state, p);
}
BENCHMARK(BM_DecodeEntities)->Apply(sweep);

// Unfinished references with one ";" at the very end: looking for the ";" of every "&#"
// would make this quadratic.
void BM_DecodeEntitiesUnterminated(benchmark::State &state)
{
    const QString text = QStringLiteral("&#1").repeated(state.range(0) / 3) + u';';
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeEntities(text));
    finish(state, text);
}
BENCHMARK(BM_DecodeEntitiesUnterminated)->Apply(sweep);

// Many "<form" openings without any end tag.
void BM_FindFormUnclosed(benchmark::State &state)
{
    const QString text = QStringLiteral("<form a><input name=x>").repeated(state.range(0) / 22);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindForm(text, QStringLiteral("name=\"lsd\"")));
    finish(state, text);
}
BENCHMARK(BM_FindFormUnclosed)->Apply(sweep);

void BM_EscapeUnicode(benchmark::State &state)
{
    const QString text = UnescapeUnicode(page(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(EscapeUnicode(text));
    finish(state, text);
}
BENCHMARK(BM_EscapeUnicode)->Apply(sweep);

}  // namespace

BENCHMARK_MAIN();
