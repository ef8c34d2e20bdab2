// Reading the buddy list's lines and the sign-on stamps beside them.
#include "session/BuddyLines.h"
#include "session/SignOnStamps.h"

#include <gtest/gtest.h>

#include <functional>

using namespace parloo;

namespace {

// "kind|id|name|list|ok" of a parsed line, kind "-" for a presence line.
QString Parsed(const QString &line)
{
    BuddyLine l;
    const bool ok = ParseBuddyLine(line, l);
    return QStringList{l.kind.isNull() ? QStringLiteral("-") : QString(l.kind), l.id, l.name,
                       l.listId, ok ? QStringLiteral("ok") : QStringLiteral("no")}
        .join(QLatin1Char('|'));
}

}  // namespace

TEST(BuddyLines, EveryFormOfLine)
{
    struct Row {
        const char *line;
        const char *parsed;
    };
    const Row rows[] = {
        {"G7:Work", "G|7|Work||ok"},
        {"G7:Work: evenings", "G|7|Work: evenings||ok"},  // a list name runs to the end
        {"X3:Bob", "X|3|Bob||ok"},
        {"X3: Bob", "X|3| Bob||ok"},  // the blank is the name's, as sent
        {"X3:Bob:7", "X|3|Bob:7||ok"},  // an offline line names no list
        {"O1:Ann", "O|1|Ann||ok"},
        {"O1:Ann:7", "O|1|Ann|7|ok"},
        {"O1:Ann:-1", "O|1|Ann|-1|ok"},
        {"O1:Dr: Who:7", "O|1|Dr: Who|7|ok"},  // the list is the last field
        {"O1:Ann:x", "O|1|Ann:x||ok"},  // not a list id: part of the name
        {"O1:", "O|1|||ok"},
        {"O1", "O|1|||no"},
        {"G:Nameless", "G||Nameless||ok"},
        {"12345:7", "-|12345||7|ok"},  // an incremental poll's presence line
        {"12345:", "-|12345|||ok"},
        {":7", "-|||7|no"},
        {"bad line", "-|bad line|||no"},
        {"", "-||||no"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(Parsed(QString::fromUtf8(r.line)), QString::fromUtf8(r.parsed)) << r.line;
}

TEST(BuddyLines, NamesAsTheTreeAndTheHistoryShowThem)
{
    EXPECT_EQ(BuddyCaptionName(QStringLiteral(" Ann")), QStringLiteral("Ann"));
    EXPECT_EQ(BuddyCaptionName(QStringLiteral("  Ann")), QStringLiteral(" Ann"));
    EXPECT_EQ(BuddyCaptionName(QStringLiteral("Ann ")), QStringLiteral("Ann "));
    const QStringList list{QStringLiteral("X1: Ann"), QStringLiteral("X2:Bob"),
                           QStringLiteral("O2:Bobby:7"), QStringLiteral("3:7")};
    EXPECT_EQ(BuddyListName(list, QStringLiteral("1")), QStringLiteral("Ann"));
    EXPECT_EQ(BuddyListName(list, QStringLiteral("2")), QStringLiteral("Bobby"));  // online first
    EXPECT_EQ(BuddyListName(list, QStringLiteral("3")), QString());
}

namespace {

SignOnOrder FromScratch(const QStringList &lines)
{
    SignOnStamps fresh;
    return fresh.Read(lines);
}

}  // namespace

// The stamps kept between reads are always those a first read of the same lines gives, whatever
// changed in between: a line rewritten in place, a name's first line renamed, lines added.
TEST(SignOnStamps, KeptStampsEqualAFreshRead)
{
    const QStringList start{
        QStringLiteral("Work:-1"), QStringLiteral("Ann:1"), QStringLiteral("Bob:0"),
        QStringLiteral("Ann:9"),   QStringLiteral("Cy:x"),  QStringLiteral("Dr: Who:4"),
        QStringLiteral("Eve:2"),   QStringLiteral("Fay:3"), QStringLiteral("Gus:5"),
        QStringLiteral("Hal:6"),   QStringLiteral("Ida:7"), QStringLiteral("Jo:8")};
    struct Edit {
        const char *name;
        std::function<void(QStringList &)> apply;
    };
    const Edit edits[] = {
        {"nothing", [](QStringList &) {}},
        {"stamp_rewritten", [](QStringList &l) { l[2] = QStringLiteral("Bob:30"); }},
        {"second_line_of_a_name", [](QStringList &l) { l[3] = QStringLiteral("Ann:40"); }},
        {"first_line_of_a_name", [](QStringList &l) { l[1] = QStringLiteral("Ann:50"); }},
        {"first_line_renamed", [](QStringList &l) { l[1] = QStringLiteral("Anne:1"); }},
        {"later_line_renamed_to_an_earlier_name",
         [](QStringList &l) { l[4] = QStringLiteral("Bob:77"); }},
        {"new_name_in_place", [](QStringList &l) { l[6] = QStringLiteral("Zoe:3"); }},
        {"colon_lost", [](QStringList &l) { l[2] = QStringLiteral("Bob"); }},
        {"same_text_new_string", [](QStringList &l) { l[7] = QString::fromUtf8(l[7].toUtf8()); }},
        {"prepended", [](QStringList &l) { l.prepend(QStringLiteral("Bob:99")); }},
        {"cleared", [](QStringList &l) { l.clear(); }},
    };
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.name);
        SignOnStamps kept;
        QStringList lines = start;
        EXPECT_EQ(kept.Read(lines), FromScratch(lines));
        e.apply(lines);  // detaches from what was read: only the edited lines differ
        EXPECT_EQ(kept.Read(lines), FromScratch(lines));
        e.apply(lines);  // the same again on the changed list
        EXPECT_EQ(kept.Read(lines), FromScratch(lines));
    }
    EXPECT_EQ(FromScratch(start).value(TextKey{QStringLiteral("Ann")}), 1);
    EXPECT_EQ(FromScratch(start).value(TextKey{QStringLiteral("Cy")}), -1);
    EXPECT_EQ(FromScratch(start).value(TextKey{QStringLiteral("Dr: Who")}), 4);
}
