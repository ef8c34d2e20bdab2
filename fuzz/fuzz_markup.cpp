// Message preparation and markup. A buddy's text is only ever text: after the preparation the
// only tags in it are the ones the renderer writes itself (text runs, line breaks, bold and
// underline from the markup, emoticon pictures from the emoticon folder).
#include "FuzzText.h"

#include "conversation/Markup.h"
#include "conversation/Renderer.h"

#include <QRegularExpression>

using namespace parloo;

namespace {

const QString kFolder = QStringLiteral("file:///usr/share/parloo/Emoticons");

void CheckOnlyOwnTags(const QString &html, const QString &input)
{
    static const QRegularExpression ownTag(
        QStringLiteral("(?:<prev>|</prev>|<Br>|<B>|</B>|<U>|</U>|</img>|<img src=\"") +
        QRegularExpression::escape(kFolder) + QStringLiteral("/ref\\d+\\.(?:png|gif)\">)"));
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html[i] == QLatin1Char('<')) {
            const auto m = ownTag.match(html, i, QRegularExpression::NormalMatch,
                                        QRegularExpression::AnchorAtOffsetMatchOption);
            if (!m.hasMatch())
                fuzz::Fail("a buddy's text made a tag", input + u'\n' + html.mid(i, 80));
            i += m.capturedLength() - 1;
        } else if (html[i] == QLatin1Char('>')) {
            fuzz::Fail("a buddy's text made a stray '>'", input + u'\n' + html.mid(i, 80));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::Text(data, size);

    for (bool emoticons : {true, false})
        CheckOnlyOwnTags(PrepareMessageText(text, false, emoticons, kFolder), text);
    PrepareMessageText(text, true, true, kFolder);

    const QString html = MarkupToHtml(text);
    fuzz::Check(!html.contains(QLatin1String("<facebookBold>"), Qt::CaseInsensitive) ||
                    text.contains(QLatin1String("<facebookBold>"), Qt::CaseInsensitive),
                "a bold place-holder left in the HTML", text);
    fuzz::Check(!html.contains(QLatin1String("<facebookunderline>"), Qt::CaseInsensitive) ||
                    text.contains(QLatin1String("<facebookunderline>"), Qt::CaseInsensitive),
                "an underline place-holder left in the HTML", text);
    HtmlToMarkup(text);
    HtmlColorToColor(text.left(16));
    return 0;
}
