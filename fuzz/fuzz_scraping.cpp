// Every scraping helper over one page: pieces, tag attributes, forms, the signed-in page's
// tokens and channel frame, links, entities and the JSON escapes. The page's first line also
// serves as a link resolved against its second line.
#include "FuzzText.h"

#include "session/Scraping.h"

#include <QRegularExpression>

using namespace parloo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString page = fuzz::Text(data, size);
    const QString first = page.section(QLatin1Char('\n'), 0, 0);
    const QString second = page.section(QLatin1Char('\n'), 1, 1);

    for (const QString &marker : {QStringLiteral("*ICED*"), QStringLiteral("\""), first.left(8)}) {
        if (marker.isEmpty())
            continue;
        const int count = PieceCount(page, marker);
        fuzz::Check(count >= 1, "PieceCount below 1");
        for (int n : {1, 2, count - 1, count, count + 1}) {
            if (n < 1)
                continue;
            const QString piece = PieceAfter(page, marker, n);
            fuzz::Check(piece.size() <= page.size(), "PieceAfter longer than its text");
            fuzz::Check(n < count || piece.isEmpty(), "PieceAfter past the last occurrence");
            PieceAfterNoCase(page, marker, n);
        }
    }

    // Tags, the way FormFields finds them, and their attributes.
    static const QRegularExpression tags(QStringLiteral("<[^<>]{0,200}>"));
    int seen = 0;
    for (auto it = tags.globalMatch(page); it.hasNext() && seen < 50; ++seen) {
        const QString tag = it.next().captured();
        for (const char *name : {"name", "value", "type", "action", "href", "src"})
            TagAttribute(tag, QLatin1String(name));
    }
    TagAttribute(page, QStringLiteral("value"));

    const QString form = FindForm(page, QStringLiteral("login_form"));
    QStringList fields;
    FormFields(page, fields);
    for (const QString &record : fields)
        fuzz::Check(PieceCount(record, kFieldSeparator) >= 3, "form record without two separators",
                    record);
    ReadForm(form, QStringLiteral("http://www.service.localhost/"), fields);
    ExtractLogoutForm(page);

    const QString decoded = DecodeEntities(page);
    fuzz::Check(decoded.size() <= page.size(), "DecodeEntities made the text longer");
    const QString unescaped = UnescapeUnicode(page);
    fuzz::Check(unescaped.size() <= page.size(), "UnescapeUnicode made the text longer");
    fuzz::Check(DropEscapes(page).size() <= page.size(), "DropEscapes made the text longer");
    // Escaping and unescaping are each other's reverse for a text without backslashes.
    if (!page.contains(QLatin1Char('\\')))
        fuzz::Check(UnescapeUnicode(EscapeUnicode(page)) == page,
                    "EscapeUnicode does not read back", page);

    HandheldLink(page);
    ScrapeSessionTokens(page);
    ExtractChannelPage(page, QStringLiteral("service.localhost:8080"));
    ExtractHost(page);
    ExtractLogoutLink(page);
    int fetches = 0;
    ExtractPhotosPicture(page, [&](const QString &) {
        ++fetches;
        return page;
    });
    fuzz::Check(fetches <= 1, "the photos page was fetched more than once");
    FirstWord(page);

    for (const QString &base :
         {second, QStringLiteral("http://WWW.Service.localhost:8080/p/q.php?y=2#f"),
          QStringLiteral("https://www.service.localhost/"), QString()}) {
        ResolveUrl(first, base);
        ResolveUrl(base, first);
    }

    // Member by member through the answer: the position only moves forward.
    qsizetype pos = 0;
    QString value;
    for (int i = 0; i < 1000; ++i) {
        const qsizetype before = pos;
        if (!CutAfterMarker(page, pos, QLatin1String("\"id\":"), QLatin1String(","), value))
            break;
        fuzz::Check(pos > before && pos <= page.size(), "CutAfterMarker did not move forward");
    }
    return 0;
}
