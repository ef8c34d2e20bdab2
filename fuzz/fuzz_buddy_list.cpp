// The buddy-list answer: friend lists, available buddies (full and incremental poll) with the
// names part, and the buddy lines and names the tree reads back.
#include "FuzzText.h"

#include "protocol/BuddyList.h"
#include "session/BuddyLines.h"

using namespace parloo;

namespace {

// What the friends directory leaves before the first full poll: "X" lines and their stamps,
// line by line.
void Directory(QStringList &buddy, QStringList &signOn)
{
    buddy = {QStringLiteral("X1000321:J\\u00fcrgen Gro\\u00df"), QStringLiteral("X1:One"),
             QStringLiteral("X12345:Ann")};
    signOn = {QStringLiteral("J\u00fcrgen Gro\u00df:0"), QStringLiteral("One:0"),
              QStringLiteral("Ann:0")};
}

void ReadBack(const QStringList &buddy, const QString &info)
{
    for (const QString &line : buddy) {
        BuddyLine parsed;
        if (!ParseBuddyLine(line, parsed))
            continue;
        BuddyListName(buddy, parsed.id);
        BuddyNameFromInfo(parsed.id, info);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString answer = fuzz::Text(data, size);

    for (bool full : {true, false}) {
        QStringList buddy, signOn;
        if (full)
            Directory(buddy, signOn);
        const qsizetype lines = buddy.size();
        ReadFriendLists(answer, buddy, signOn);
        const qsizetype groups = buddy.size() - lines;
        fuzz::Check(signOn.size() - lines == groups, "friend lists without one stamp each");
        QString info;
        ReadAvailableBuddies(answer, full, buddy, signOn, info);
        ReadBack(buddy, info);
        ReadFriendLists(answer, buddy, signOn, true);
    }
    BuddyNameFromInfo(QStringLiteral("1000321"), answer);
    BuddyLine parsed;
    ParseBuddyLine(answer, parsed);
    return 0;
}
