/*
 * Finds text in chat logs whatever its case, accents or runs of blanks. One folding table maps
 * each UTF-16 unit to one unit or to nothing, and both the query and every line go through it, so
 * a recorded index carries folded positions back to the line. Each log is decoded whole and split
 * on CR, LF or CR LF. Each line's markup is folded straight into a buffer as a quick test, and
 * only lines that pass are turned into visible text and matched with positions. The hits are
 * gathered in a batch that goes to the caller's callback between files, and a shared flag is
 * polled so the search can stop.
 */
#include "conversation/LogSearch.h"

#include "conversation/ChatLog.h"
#include "session/Ids.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QSysInfo>

#include <array>
#include <memory>

namespace parloo {

namespace {

// Fold and FoldLogLine skip every table entry equal to kDrop, so a folded text can be shorter than
// its source.
constexpr char16_t kDrop = 0xFFFF;  // a character that leaves no trace in the folded text
constexpr char16_t kBlank = u' ';

// Each character of the basic plane folded on its own: the base letter of its canonical
// decomposition, case-folded; combining marks and object stand-ins dropped; every blank and
// line break a space.
const std::array<char16_t, 0x10000> &FoldTable()
{
    // Built once, on first use, while the function-local static is initialised, so every search
    // shares one table. It lives on the heap: 65536 two-byte entries, 128 KiB.
    static const auto table = [] {
        auto t = std::make_unique<std::array<char16_t, 0x10000>>();
        for (int c = 0; c < 0x10000; ++c) {
            const QChar ch{char16_t(c)};
            char16_t out = char16_t(c);
            // A lone surrogate half folds to itself, so characters outside the basic plane only
            // match unit for unit.
            if (ch.isSurrogate()) {
                out = char16_t(c);
            } else if (ch.isSpace()) {
                out = kBlank;
            } else if (c == 0xFFFC || ch.category() == QChar::Mark_NonSpacing ||
                       ch.category() == QChar::Mark_Enclosing) {
                out = kDrop;
            } else if (c >= 0x80) {
                // A canonical decomposition puts the base letter first: U+00E9 decomposes to 'e'
                // followed by U+0301, so its entry is 'e'. A character without a decomposition
                // comes back unchanged and is only case-folded.
                const QString d = QString(ch).normalized(QString::NormalizationForm_D);
                const QChar base = d.isEmpty() ? ch : d.at(0);
                // QChar::toCaseFolded yields one unit, which keeps the one-for-one mapping that
                // Fold's position map relies on.
                out = base.toCaseFolded().unicode();
            } else {
                out = ch.toCaseFolded().unicode();
            }
            (*t)[c] = out;
        }
        return t;
    }();
    return *table;
}

// "br", "br/", "br /", "BR class=..." and the like.
bool IsBreakTag(QStringView tag)
{
    // Only the tag name counts: "br" alone, or followed by '/' or a blank. "bra" is not a break.
    if (tag.size() < 2 || !tag.startsWith(QLatin1String("br"), Qt::CaseInsensitive))
        return false;
    return tag.size() == 2 || tag.at(2) == QLatin1Char('/') || tag.at(2).isSpace();
}

// Decodes the names listed here and numeric references such as "#65" or "#x41" (both 'A'). ok is
// false for any other name and for code 0, values from 0x10000 up and surrogate halves, so the
// caller keeps the '&' as text.
QChar Entity(QStringView name, bool &ok)
{
    ok = true;
    if (name == QLatin1String("amp"))
        return QLatin1Char('&');
    if (name == QLatin1String("lt"))
        return QLatin1Char('<');
    if (name == QLatin1String("gt"))
        return QLatin1Char('>');
    if (name == QLatin1String("quot"))
        return QLatin1Char('"');
    if (name == QLatin1String("apos"))
        return QLatin1Char('\'');
    if (name == QLatin1String("nbsp"))
        return QChar(0xA0);
    if (name.startsWith(QLatin1Char('#'))) {
        uint code = 0;
        if (name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X')))
            code = name.mid(2).toUInt(&ok, 16);
        else
            code = name.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code < 0x10000 && !QChar(char16_t(code)).isSurrogate())
            return QChar(char16_t(code));
    }
    ok = false;
    return {};
}

// The FF FE mark means UTF-16 little-endian. On a little-endian machine the bytes after the mark
// are viewed directly as QChars, and an odd last byte is dropped by the halving. Any other text
// goes to encodingForData, which reads a byte-order mark, and UTF-8 is used when it finds none.
QString DecodeLogFile(const QByteArray &bytes)
{
    if (bytes.startsWith(QByteArray("\xFF\xFE", 2))) {
        // The log's own byte order is the machine's: a copy is the whole decoding.
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
            return QString(reinterpret_cast<const QChar *>(bytes.constData() + 2),
                           (bytes.size() - 2) / 2);
        return DecodeLogBytes(bytes);
    }
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

// Keeps up to around characters on each side of the hit and adds an ellipsis where the cut falls
// inside the text. hitAt receives where the hit starts in the result. With a 200-character text,
// start 100, length 5 and around 60, the cut runs from 40 to 165 and hitAt is 1 + 60 = 61.
QString Context(const QString &text, int start, int length, int around, int &hitAt)
{
    const int from = qMax(0, start - around);
    const int to = qMin(int(text.size()), start + length + around);
    QString out;
    if (from > 0)
        out += QChar(0x2026);
    hitAt = int(out.size()) + (start - from);
    out += text.mid(from, to - from);
    if (to < text.size())
        out += QChar(0x2026);
    // Each break becomes one space, so the length and hitAt stay valid.
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

// The buddy's name in a log: the first sender who is not the user.
QString BuddyName(const QString &text, const QString &ownName)
{
    // Lines are taken in order, so the first other sender wins. The result is empty when every
    // titled line belongs to ownName or no line has a title.
    for (const QString &line : SplitLogLines(text)) {
        const QString name = ParseLogLineTitle(LogLineText(line)).name;
        if (!name.isEmpty() && name.compare(ownName, Qt::CaseInsensitive) != 0)
            return name;
    }
    return {};
}

}  // namespace

// A single pass through FoldTable. A blank that follows a blank already written is skipped, so "a
// \n b" folds to "a b". With a map, "Ä  b" gives "a b" and the map 0, 1, 3; the second blank
// leaves no entry.
QString SearchFolding::Fold(QStringView text, std::vector<int> *map)
{
    const auto &table = FoldTable();
    QString out;
    out.reserve(text.size());
    if (map) {
        map->clear();
        map->reserve(size_t(text.size()));
    }
    bool blank = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = table[text[i].unicode()];
        if (c == kDrop)
            continue;
        if (c == kBlank) {
            if (blank)
                continue;
            blank = true;
        } else {
            blank = false;
        }
        out.append(QChar(c));
        if (map)
            map->push_back(int(i));
    }
    return out;
}

// Matches are found in the folded text and carried back through the map. The start is the source
// of the first folded character, and the end lies just after the source of the last one, so
// collapsed blanks inside a match count toward its length. Matches never overlap, because the next
// search starts after the previous match. An empty query finds nothing.
QList<std::pair<int, int>> SearchFolding::FindAll(QStringView text, const QString &foldedQuery)
{
    QList<std::pair<int, int>> found;
    if (foldedQuery.isEmpty())
        return found;
    std::vector<int> map;
    const QString folded = Fold(text, &map);
    qsizetype at = 0;
    while ((at = folded.indexOf(foldedQuery, at)) >= 0) {
        const qsizetype last = at + foldedQuery.size() - 1;
        const int start = map[size_t(at)];
        found.append({start, map[size_t(last)] + 1 - start});
        at += foldedQuery.size();
    }
    return found;
}

// Every tag other than a break is removed with its attributes. "</br>" also becomes a break, since
// a leading '/' is stripped first. An '&' is decoded only when a ';' follows within 10 characters
// and Entity accepts the name; otherwise the '&' is kept and the scan goes on right after it.
QString LogLineText(QStringView html)
{
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = html[i];
        if (c == QLatin1Char('<')) {
            const qsizetype close = html.indexOf(QLatin1Char('>'), i + 1);
            if (close < 0) {
                out.append(html.mid(i));  // not a tag: shown as it is
                break;
            }
            QStringView tag = html.mid(i + 1, close - i - 1);
            if (tag.startsWith(QLatin1Char('/')))
                tag = tag.mid(1);
            if (IsBreakTag(tag))
                out.append(QLatin1Char('\n'));
            i = close;
        } else if (c == QLatin1Char('&')) {
            const qsizetype semi = html.indexOf(QLatin1Char(';'), i + 1);
            bool ok = false;
            if (semi > i && semi - i <= 10) {
                const QChar decoded = Entity(html.mid(i + 1, semi - i - 1), ok);
                if (ok) {
                    out.append(decoded);
                    i = semi;
                }
            }
            if (!ok)
                out.append(c);
        } else {
            out.append(c);
        }
    }
    return out;
}

namespace {

// SearchFolding::Fold(LogLineText(html)), without the text in between.
void FoldLogLine(QStringView html, std::vector<char16_t> &out)
{
    const auto &table = FoldTable();
    out.clear();
    bool blank = false;
    // Applies SearchFolding::Fold's table and blank collapsing to each character that LogLineText
    // would have written, with the blank state carried across the whole line.
    auto put = [&](char16_t c) {
        c = table[c];
        if (c == kDrop)
            return;
        if (c == kBlank) {
            if (blank)
                return;
            blank = true;
        } else {
            blank = false;
        }
        out.push_back(c);
    };
    const qsizetype n = html.size();
    // This scan mirrors LogLineText step for step. The two must change together, or the quick test
    // in SearchLogs and the matching in FindAll stop agreeing.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = html[i].unicode();
        if (c == u'<') {
            const qsizetype close = html.indexOf(QLatin1Char('>'), i + 1);
            if (close < 0) {
                for (; i < n; ++i)
                    put(html[i].unicode());
                break;
            }
            QStringView tag = html.mid(i + 1, close - i - 1);
            if (tag.startsWith(QLatin1Char('/')))
                tag = tag.mid(1);
            if (IsBreakTag(tag))
                put(u'\n');
            i = close;
        } else if (c == u'&') {
            const qsizetype semi = html.indexOf(QLatin1Char(';'), i + 1);
            bool ok = false;
            if (semi > i && semi - i <= 10) {
                const QChar decoded = Entity(html.mid(i + 1, semi - i - 1), ok);
                if (ok) {
                    put(decoded.unicode());
                    i = semi;
                }
            }
            if (!ok)
                put(c);
        } else {
            put(c);
        }
    }
}

}  // namespace

// The "Name (stamp): text" form is tried first: the first "):" and the last " (" before it bound
// the stamp, so "Name (x): hi" gives name "Name", date "x" and end 9. Failing that, the text
// before the first ':' is the name, so "Name: hi" gives end 5 and no date. A separator at position
// 0 does not count, and a line without ':' gives an empty title with end 0.
LogLineTitle ParseLogLineTitle(const QString &text)
{
    LogLineTitle t;
    const qsizetype close = text.indexOf(QLatin1String("):"));
    if (close > 0) {
        const qsizetype open = text.lastIndexOf(QLatin1String(" ("), close);
        if (open > 0) {
            t.name = text.left(open).trimmed();
            t.date = text.mid(open + 2, close - open - 2).trimmed();
            t.end = int(close + 2);
            return t;
        }
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon > 0) {
        t.name = text.left(colon).trimmed();
        t.end = int(colon + 1);
    }
    return t;
}

// Keeps only names whose part before ".htm" passes IsUnsignedDecimalId, in name order. With an
// account, that part must start with the account's id and go beyond it: for account "123",
// "123456.htm" gives buddy "456", while "123.htm" and "99.htm" are skipped. With no account, every
// such log is listed with both ids empty. An empty folder or a malformed account id gives an empty
// list.
QList<LogFile> ChatLogFiles(const QString &dataFolder, const QString &accountId)
{
    QList<LogFile> files;
    if (dataFolder.isEmpty() || (!accountId.isEmpty() && !IsUnsignedDecimalId(accountId)))
        return files;
    const QDir dir(dataFolder);
    for (const QString &name :
         dir.entryList({QStringLiteral("*.htm")}, QDir::Files | QDir::Readable, QDir::Name)) {
        const QString digits = name.chopped(4);
        if (!IsUnsignedDecimalId(digits))
            continue;
        LogFile f;
        f.path = dir.filePath(name);
        if (!accountId.isEmpty()) {
            if (!digits.startsWith(accountId) || digits.size() == accountId.size())
                continue;
            f.accountId = accountId;
            f.buddyId = digits.mid(accountId.size());
        }
        files.append(f);
    }
    return files;
}

bool SearchLogs(const LogSearchRequest &request, const std::atomic<bool> &cancel,
                const std::function<void(QList<LogHit>)> &deliver, int intervalMs)
{
    // Folding collapses runs of blanks and trimming removes a leading or trailing one, so "  Élan
    // " looks for "elan". A query that folds to nothing ends the search at once with true and no
    // delivery.
    const QString query = SearchFolding::Fold(request.query).trimmed();
    if (query.isEmpty())
        return true;
    QList<LogHit> batch;
    QElapsedTimer sinceDelivery;
    sinceDelivery.start();
    // Delivers only when the batch holds hits and either the interval has passed or last is set.
    // The batch is moved out and the timer restarted, so between deliveries the hits of several
    // files can pile up.
    auto flush = [&](bool last) {
        if (!batch.isEmpty() && (last || sinceDelivery.elapsed() >= intervalMs)) {
            deliver(std::move(batch));
            batch.clear();
            sinceDelivery.restart();
        }
    };
    std::vector<char16_t> folded;
    for (const LogFile &file : request.files) {
        // Cancel is checked before each file and every 256 lines. Returning false then leaves any
        // hits still in the batch unpassed to deliver.
        if (cancel.load(std::memory_order_relaxed))
            return false;
        QFile in(file.path);
        // A file that cannot be opened is passed over without a report.
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QString text = DecodeLogFile(in.readAll());
        in.close();
        QString buddyName;
        bool named = false;
        int occurrences = 0;
        int n = 0;
        // Lines as SplitLogLines breaks them, without copying each one.
        for (qsizetype start = 0, end = 0; start < text.size(); start = end, ++n) {
            end = start;
            while (end < text.size() && text[end] != QLatin1Char('\r') &&
                   text[end] != QLatin1Char('\n'))
                ++end;
            const QStringView html = QStringView(text).mid(start, end - start);
            if (end < text.size()) {
                if (text[end] == QLatin1Char('\r') && end + 1 < text.size() &&
                    text[end + 1] == QLatin1Char('\n'))
                    ++end;
                ++end;
            }
            if ((n & 255) == 0 && cancel.load(std::memory_order_relaxed))
                return false;
            // Most lines hold no match: they are folded straight from their markup.
            FoldLogLine(html, folded);
            if (QStringView(folded.data(), qsizetype(folded.size())).indexOf(query) < 0)
                continue;
            // Only a line that passed the quick test is converted and searched with positions. Its
            // first match gives the snippet and the length, and the rest only count toward
            // occurrences.
            const QString lineText = LogLineText(html);
            const QList<std::pair<int, int>> found = SearchFolding::FindAll(lineText, query);
            if (found.isEmpty())
                continue;
            // The buddy's name is worked out once per file, and only when the file has a hit,
            // because it walks the whole log again. Without a sender other than ownName, it falls
            // back to the buddy id, or to the file's base name when no id is known.
            if (!named) {
                named = true;
                buddyName = BuddyName(text, request.ownName);
                if (buddyName.isEmpty())
                    buddyName = file.buddyId.isEmpty() ? QFileInfo(file.path).completeBaseName()
                                                       : file.buddyId;
            }
            LogHit hit;
            hit.file = file;
            hit.buddyName = buddyName;
            hit.date = ParseLogLineTitle(lineText).date;
            hit.line = n;
            hit.occurrence = occurrences;
            hit.context = Context(lineText, found[0].first, found[0].second, request.contextChars,
                                  hit.contextStart);
            hit.contextLength = found[0].second;
            // occurrence holds the count before this line; the line's own matches are added
            // afterwards, so a line with 3 matches gives one hit but moves the count on by 3.
            occurrences += int(found.size());
            batch.append(std::move(hit));
        }
        // A file's hits go out once its matches are all counted.
        for (qsizetype i = batch.size() - 1; i >= 0 && batch[i].file.path == file.path; --i)
            batch[i].occurrencesAfter = occurrences - batch[i].occurrence - 1;
        // This file's hits sit at the tail of the batch, and the walk above stops at the first hit
        // of an earlier file. With 5 matches, a hit whose occurrence is 2 gets occurrencesAfter 2.
        // Only after this may the batch go out.
        flush(false);
    }
    // Whatever remains is delivered whether or not the interval has passed.
    flush(true);
    return true;
}

}  // namespace parloo
