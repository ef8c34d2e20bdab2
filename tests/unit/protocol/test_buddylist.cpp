/*
 * These tests cover parsing friend-list and availability-poll JSON into buddy lines and sign-on
 * lines, and the stamps kept in Session.SignOnTimes. They also cover reading a friends-directory
 * page and finding a friend's picture by id. Buddy lines look like "G<id>:<name>", "X<id>:<name>"
 * or "O<id>:<name>:<n>", and sign-on lines look like "<name>:<stamp>". Tests that touch Session
 * take Session.DataLock and clear the list they set afterwards, because Session is shared by every
 * test.
 */
#include "protocol/BuddyList.h"
#include "protocol/Friends.h"
#include "session/Session.h"

#include <gtest/gtest.h>

using namespace parloo;

namespace {
// Three lists keyed "10", "20" and "30"; the text goes on after the flData object with ,"x":1.
const QString kThreeLists = QStringLiteral(
    R"({"flData":{"10":{"n":"First","s":1},"20":{"n":"Second","s":1},"30":{"n":"Third","s":0}}},"x":1)");
}

TEST(FriendLists, ThreeListsGiveTwoGroupLinesInReverseOrder)
{
    // In this test and the next, the first list in the object yields no line. The lines for the
    // later lists go before the existing ones, last list first. Each group line gets a matching
    // "<name>:-1" sign-on line.
    QStringList buddy{QStringLiteral("X1:A")}, signOn{QStringLiteral("A:0")};
    EXPECT_TRUE(ReadFriendLists(kThreeLists, buddy, signOn));
    EXPECT_EQ(buddy, (QStringList{QStringLiteral("G30:Third"), QStringLiteral("G20:Second"),
                                  QStringLiteral("X1:A")}));
    EXPECT_EQ(signOn, (QStringList{QStringLiteral("Third:-1"), QStringLiteral("Second:-1"),
                                   QStringLiteral("A:0")}));
    // Incremental polls do not stack the friend lists' stamp lines.
    buddy.clear();
    // The fourth argument marks an incremental poll. The three sign-on lines from the first read
    // stay three, so no stamp lines are added again.
    EXPECT_TRUE(ReadFriendLists(kThreeLists, buddy, signOn, true));
    EXPECT_EQ(signOn.size(), 3);
}

TEST(FriendLists, ListNamesAreJsonStrings)
{
    QStringList buddy, signOn;
    EXPECT_TRUE(ReadFriendLists(
        QStringLiteral(
            R"({"flData":{"10":{"n":"First"},"20":{"n":"Work \"A\/B\", C","s":1}}},"x":1)"),
        buddy, signOn));
    EXPECT_EQ(buddy, QStringList{QStringLiteral(R"(G20:Work "A/B", C)")});
}

TEST(FriendLists, AbsentOrUnterminatedObject)
{
    QStringList buddy, signOn;
    // A text with no flData object, and one whose flData object never closes, both return false
    // and add no lines.
    EXPECT_FALSE(ReadFriendLists(QStringLiteral("{\"payload\":{}}"), buddy, signOn));
    EXPECT_FALSE(
        ReadFriendLists(QStringLiteral("{\"flData\":{\"1\":{\"n\":\"a\"}"), buddy, signOn));
    EXPECT_TRUE(buddy.isEmpty());
}

TEST(AvailableBuddies, FullAndIncrementalPolls)
{
    // The poll's answer. Its userInfos hold a name for 300 and 12345, and the text ends with one
    // brace more than the object needs.
    const QString answer = QStringLiteral(
        R"({"nowAvailableList":{"12345":{"i":0,"fl":["1"]},"200":{"i":1},"300":{"i":0,"fl":["20"]}},"wasAvailableIDs":[],"userInfos":{"300":{"name":"Newcomer","thumbSrc":""},"12345":{"name":"Ann"}}}})");
    struct Row {
        bool full;
        QStringList buddy;
        QStringList signOn;
        QStringList expectBuddy;
        QStringList expectSignOn;
    };
    // Full poll: "X" lines of available ids become "O<id>:<name>:<n>", where n is the first "fl"
    // entry, or -1 when "i" is 1. An id with no line (300) is appended with its userInfos name.
    // X999 is untouched, and the sign-on stamps of Ann and Bob become 1. Incremental poll:
    // "<id>:<n>" lines are appended and the sign-on list is untouched.
    const Row rows[] = {
        {true,
         {QStringLiteral("G1:Family"), QStringLiteral("X12345:Ann"), QStringLiteral("X200:Bob"),
          QStringLiteral("X999:Cy")},
         {QStringLiteral("Family:-1"), QStringLiteral("Ann:0"), QStringLiteral("Bob:0"),
          QStringLiteral("Cy:0")},
         {QStringLiteral("G1:Family"), QStringLiteral("O12345:Ann:1"),
          QStringLiteral("O200:Bob:-1"), QStringLiteral("X999:Cy"),
          QStringLiteral("O300:Newcomer:20")},
         {QStringLiteral("Family:-1"), QStringLiteral("Ann:1"), QStringLiteral("Bob:1"),
          QStringLiteral("Cy:0")}},
        {false,
         {QStringLiteral("G1:Family")},
         {},
         {QStringLiteral("G1:Family"), QStringLiteral("12345:1"), QStringLiteral("200:-1"),
          QStringLiteral("300:20")},
         {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.full);
        QStringList buddy = r.buddy, signOn = r.signOn;
        QString info;
        EXPECT_TRUE(ReadAvailableBuddies(answer, r.full, buddy, signOn, info));
        EXPECT_EQ(buddy, r.expectBuddy);
        EXPECT_EQ(signOn, r.expectSignOn);
        // Info receives the text from the brace before "wasAvailableIDs" to the end, less the
        // final character.
        EXPECT_EQ(info,
                  answer.mid(answer.indexOf(QStringLiteral("},\"wasAvailableIDs"))).chopped(1));
    }
}

TEST(AvailableBuddies, MalformedTextKeepsWhatWasRead)
{
    QStringList buddy, signOn;
    QString info;
    EXPECT_FALSE(ReadAvailableBuddies(QStringLiteral("{}"), false, buddy, signOn, info));
    // The second entry's "fl" string never closes. The call still returns true and keeps "5:-1",
    // the one entry read before the broken one.
    EXPECT_TRUE(ReadAvailableBuddies(
        QStringLiteral(R"({"nowAvailableList":{"5":{"i":0},"6":{"fl":["7}},"wasAvailableIDs":1})"),
        false, buddy, signOn, info));
    EXPECT_EQ(buddy, QStringList{QStringLiteral("5:-1")});
}

TEST(AvailableBuddies, NameFromInfo)
{
    const QString info = QStringLiteral(
        R"(},"wasAvailableIDs":[],"userInfos":{"12":{"name":"Twelve"},"123":{"name":"OneTwoThree"})");
    // Ids match whole keys: "12" is not taken from "123", and "1", found nowhere, gives an empty
    // name.
    EXPECT_EQ(BuddyNameFromInfo(QStringLiteral("123"), info), QStringLiteral("OneTwoThree"));
    EXPECT_EQ(BuddyNameFromInfo(QStringLiteral("12"), info), QStringLiteral("Twelve"));
    EXPECT_EQ(BuddyNameFromInfo(QStringLiteral("1"), info), QString());
    // Names are JSON strings: "\/" and escaped quotes decoded, never cut at the quote.
    const QString escaped = QStringLiteral(
        R"(},"wasAvailableIDs":[],"userInfos":{"7":{"name":"<b>Eve<\/b> \"E\", Jr","x":1}})");
    EXPECT_EQ(BuddyNameFromInfo(QStringLiteral("7"), escaped),
              QStringLiteral(R"(<b>Eve</b> "E", Jr)"));
}

TEST(SignOnStamps, StampAndCompare)
{
    {
        std::lock_guard lock(Session.DataLock);
        Session.SignOnTimes = {QStringLiteral("Friends:-1"), QStringLiteral("Ann:1"),
                               QStringLiteral("Bob:0"), QStringLiteral("Bo:40"),
                               QStringLiteral("Cy:x")};
    }
    struct Row {
        const char *name;
        qint64 stamp;
    };
    // A stamp is the number after the colon. A line whose text after the colon is not a number, or
    // a name with no line, gives -1.
    const Row rows[] = {{"Friends", -1}, {"Ann", 1}, {"Bob", 0},
                        {"Bo", 40},      {"Cy", -1}, {"Nobody", -1}};
    for (const Row &r : rows)
        EXPECT_EQ(SignOnStamp(QLatin1String(r.name)), r.stamp) << r.name;
    // CompareSignOn returns the second name's stamp less the first's: 40 - 1 = 39.
    EXPECT_EQ(CompareSignOn(QStringLiteral("Ann"), QStringLiteral("Bo")), 39);
    EXPECT_EQ(CompareSignOn(QStringLiteral("Bo"), QStringLiteral("Ann")), -39);
    // Marking rewrites the named line alone with the seconds since the friends were fetched
    // (never in this program, so 0); "Bo" must not touch "Bob", an unknown name adds nothing.
    MarkSignOn(QStringLiteral("Bo"));
    MarkSignOn(QStringLiteral("Nobody"));
    std::lock_guard lock(Session.DataLock);
    EXPECT_EQ(Session.SignOnTimes, (QStringList{QStringLiteral("Friends:-1"),
                                                QStringLiteral("Ann:1"), QStringLiteral("Bob:0"),
                                                QStringLiteral("Bo:0"), QStringLiteral("Cy:x")}));
    Session.SignOnTimes.clear();
}

// Marking the buddies of a poll at once leaves the lines as marking them one by one would:
// only the first line of each name, never a longer name that begins with it, names with colons
// and names marked twice included.
TEST(SignOnTimes, MarkingManyAtOnceEqualsMarkingEachInTurn)
{
    struct Row {
        const char *name;
        QStringList lines;
        QStringList names;
    };
    const Row rows[] = {
        {"plain", {"Ann:1", "Bob:0", "Bo:40", "Cy:x"}, {"Bo", "Cy", "Nobody"}},
        {"first_of_two", {"Ann:1", "Ann:7", "Bob:0"}, {"Ann"}},
        {"twice", {"Ann:1", "Bob:5"}, {"Bob", "Bob"}},
        {"prefix_name", {"Bob Smith:4", "Bob:3"}, {"Bob"}},
        {"colon_in_a_name", {"Dr: Who:5", "Dr:7", "Ann:1"}, {"Dr", "Dr: Who", "Ann"}},
        {"colon_name_after_its_prefix", {"A:B:5", "A:3"}, {"A", "A:B"}},
        {"line_without_stamp", {"Ann", "Ann:2"}, {"Ann"}},
        {"none", {"Ann:1"}, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        {
            std::lock_guard lock(Session.DataLock);
            // Each row starts from its own lines, marked name by name first.
            Session.SignOnTimes = r.lines;
        }
        for (const QString &n : r.names)
            MarkSignOn(n);
        QStringList oneByOne;
        {
            std::lock_guard lock(Session.DataLock);
            oneByOne = Session.SignOnTimes;
            // The one-by-one result is saved and the starting lines restored, so the list call
            // starts from the same lines.
            Session.SignOnTimes = r.lines;
        }
        MarkSignOn(r.names);
        std::lock_guard lock(Session.DataLock);
        EXPECT_EQ(Session.SignOnTimes, oneByOne);
        Session.SignOnTimes.clear();
    }
}

TEST(FriendsDirectory, PageEntries)
{
    const QString page = QStringLiteral(
        R"({"payload":{"entries":[{"id":"1001","title":"Ann \u00c9","pic":"http:\/\/pics\/p_1001.jpg"},)"
        R"({"id":1002,"title":"<b>Eve<\/b> \"E\", Jr","pic":""},{"id":"x9","title":"Bad","pic":"p"},{"id":1003,"title":"NoPic"}]}})");
    const QList<TDirectoryEntry> e = ReadDirectoryPage(page);
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[0].Id, QStringLiteral("1001"));
    EXPECT_EQ(e[0].Name, QStringLiteral("Ann \u00c9"));
    EXPECT_EQ(e[1].Name, QStringLiteral(R"(<b>Eve</b> "E", Jr)"));
    EXPECT_EQ(e[0].Picture, QStringLiteral("http://pics/p_1001.jpg"));
    EXPECT_EQ(e[1].Id, QStringLiteral("1002"));  // bare number reads the same as a quoted one
    EXPECT_TRUE(ReadDirectoryPage(QStringLiteral("{}")).isEmpty());
}

TEST(FriendsDirectory, PictureOfPrefixId)
{
    {
        std::lock_guard lock(Session.DataLock);
        // "1234" comes first, so a lookup of "123" that matched a bare prefix would return the
        // wrong picture.
        Session.FriendPictures = {QStringLiteral("1234:http://p/1234.jpg"),
                                  QStringLiteral("123:http://p/123.jpg")};
    }
    EXPECT_EQ(FriendPicture(QStringLiteral("123")), QStringLiteral("http://p/123.jpg"));
    // "12" is a prefix of both ids but matches neither, so the lookup needs the id followed by its
    // colon.
    EXPECT_EQ(FriendPicture(QStringLiteral("12")), QString());
    std::lock_guard lock(Session.DataLock);
    Session.FriendPictures.clear();
}
