/*
 * Holds the emoticon table and turns codes in message text into picture tags from the emoticon
 * folder. ReplaceEmoticons walks the rules in table order; each match becomes an img element set
 * between closing and reopening "<prev>" markers, so surrounding text stays inside them. The
 * picker codes, the file list and the folder URL serve the picker and IsEmoticonPicture, which
 * accepts a local URL only when it names one of the listed files in that folder.
 */
#include "conversation/Emoticons.h"

#include <QDir>

#include <iterator>

namespace parloo {

namespace {

// "<" and ">" are escaped before the table runs, so a buddy's ">:O ", ">:( " and "<3 " are
// caught by the escaped twins. The unescaped rows could only match the renderer's own
// "<prev>" marker (a message starting with ":O " would lose the marker's ">" and show the
// wrong face), so ReplaceEmoticons passes them over.
const EmoticonRule kRules[] = {
    {"3:) ", "ref13.png", false},      {">:O ", "ref19.png", false},
    {"&gt;:O ", "ref19.png", false},   {">:( ", "ref10.png", false},
    {"&gt;:( ", "ref10.png", false},   {"O:) ", "ref15.png", false},
    {":-* ", "ref14.gif", false},      {"&circ;_&circ; ", "ref16.png", false},
    {"^_^ ", "ref16.png", false},      {"-_- ", "ref17.png", false},
    {"O.o ", "ref18.png", false},      {"<3 ", "ref20.gif", false},
    {"&lt;3 ", "ref20.gif", false},    {":|] ", "ref22.png", false},
    {":putnam: ", "ref23.png", false}, {":) ", "ref1.png", true},
    {":( ", "ref2.png", true},         {":P ", "ref3.gif", true},
    {":D ", "ref4.png", true},         {":O ", "ref5.png", false},
    {";) ", "ref6.png", false},        {"8) ", "ref7.png", true},
    {"B) ", "ref8.png", false},        {":3 ", "ref9.png", false},
    {":/ ", "ref11.png", false},       {":'( ", "ref12.png", false},
    {":v", "ref21.png", false},
};

// The codes the picker offers, in its order; none carries the trailing blank the rules use.
const char *const kPickerCodes[] = {
    ":)",  ":(",  ":P",  ":D",  ":O",  ";)",  "8)",  "B)", ":3", ">:(", ":/",       ":'(",
    "3:)", ":-*", "O:)", "^_^", "-_-", "O.o", ">:O", "<3", ":v", ":|]", ":putnam:",
};

// Every picture file, and the only names IsEmoticonPicture accepts.
const char *const kFiles[] = {
    "ref1.png",  "ref2.png",  "ref3.gif",  "ref4.png",  "ref5.png",  "ref6.png",
    "ref7.png",  "ref8.png",  "ref9.png",  "ref10.png", "ref11.png", "ref12.png",
    "ref13.png", "ref14.gif", "ref15.png", "ref16.png", "ref17.png", "ref18.png",
    "ref19.png", "ref20.gif", "ref21.png", "ref22.png", "ref23.png",
};

}  // namespace

// The count may be left out by passing null; the table itself is always returned.
const EmoticonRule *EmoticonTable(int *count)
{
    if (count)
        *count = int(std::size(kRules));
    return kRules;
}

QStringList EmoticonFiles()
{
    QStringList list;
    for (const char *f : kFiles)
        list << QLatin1String(f);
    return list;
}

QStringList EmoticonCodes()
{
    QStringList list;
    for (const char *c : kPickerCodes)
        list << QLatin1String(c);
    return list;
}

namespace {

// A code written with a trailing blank ends at a blank, a tab, a line break or the end of the
// text; the character after it stays where it is.
bool EndsACode(const QString &text, qsizetype at)
{
    // The end of the text counts as a boundary, so a code ending the message is still replaced.
    if (at >= text.size())
        return true;
    const QChar c = text.at(at);
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

}  // namespace

void ReplaceEmoticons(QString &text)
{
    for (const EmoticonRule &rule : kRules) {
        const QLatin1StringView code(rule.code);
        if (code.contains(QLatin1Char('<')) || code.contains(QLatin1Char('>')))
            continue;
        // The blank is only a condition and is not consumed: in ":) x", the stem ":)" matches at
        // 0, the character at 2 is a blank, and ":)" alone becomes the picture, keeping " x".
        const bool endsWithBlank = code.endsWith(QLatin1Char(' '));
        const QLatin1StringView stem = endsWithBlank ? code.chopped(1) : code;
        // A rule marked for any case lets ":p " match as ":P " does.
        const Qt::CaseSensitivity cs = rule.anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // Rules are applied in table order, so "3:) " and "O:) " are replaced before ":) " can
        // take their tail.
        qsizetype at = text.indexOf(stem, 0, cs);
        // No match: the picture text is not built.
        if (at < 0)
            continue;
        const QString picture = QLatin1String("</prev><img src=\"") + kEmoticonMarker +
                                QLatin1Char('/') + QLatin1String(rule.file) +
                                QLatin1String("\"></img><prev>");
        QString out;
        qsizetype copied = 0;
        while (at >= 0) {
            const qsizetype end = at + stem.size();
            // A stem followed by other text, as in ":)x", is skipped, and the search resumes one
            // character later.
            if (endsWithBlank && !EndsACode(text, end)) {
                at = text.indexOf(stem, at + 1, cs);
                continue;
            }
            out += QStringView(text).mid(copied, at - copied);
            out += picture;
            copied = end;
            at = text.indexOf(stem, end, cs);
        }
        // Every match was followed by other text, so the text is left as it was.
        if (copied == 0)
            continue;
        out += QStringView(text).mid(copied);
        text = std::move(out);
    }
}

QString EmoticonFolderUrl(const QString &installFolder)
{
    // Backslash separators are turned into slashes before "/Emoticons" is joined, and the URL is
    // fully percent-encoded.
    QString folder = QDir::fromNativeSeparators(installFolder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    folder += QLatin1String("Emoticons");
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

bool IsEmoticonPicture(const QUrl &url, const QString &folderUrl)
{
    if (!url.isLocalFile())
        return false;
    // Both paths are cleaned first, so a spelling such as "Emoticons/./ref1.png" compares equal to
    // the listed name.
    const QString folder = QDir::cleanPath(QUrl(folderUrl).toLocalFile());
    const QString path = QDir::cleanPath(url.toLocalFile());
    for (const char *f : kFiles) {
        if (path == folder + QLatin1Char('/') + QLatin1String(f))
            return true;
    }
    return false;
}

}  // namespace parloo
