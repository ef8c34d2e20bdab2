/*
 * Checks the ShownMessages store, which decides whether a message has already been displayed:
 * markShown returns true only the first time a given conversation, sender, time and text arrive.
 * beginSession binds the store to an account; calling it again with the same account resumes with
 * what was marked, while another account clears it. The store holds a limited number of messages
 * per conversation, yet messages pushed out of it still count as shown.
 */
#include "session/ShownMessages.h"

#include <gtest/gtest.h>

using namespace parloo;

TEST(ShownMessages, AMessageIsKnownBySenderServiceTimeAndText)
{
    ShownMessages shown;
    shown.beginSession(QStringLiteral("1"));
    const QString a = QStringLiteral("200");
    EXPECT_TRUE(shown.markShown(a, a, 1000, QStringLiteral("hi")));
    EXPECT_FALSE(shown.markShown(a, a, 1000, QStringLiteral("hi"))) << "the same message again";
    EXPECT_TRUE(shown.markShown(a, a, 1001, QStringLiteral("hi"))) << "said again later";
    EXPECT_TRUE(shown.markShown(a, QStringLiteral("1"), 1000, QStringLiteral("hi")))
        << "the same words from the other side";
    EXPECT_TRUE(shown.markShown(QStringLiteral("300"), a, 1000, QStringLiteral("hi")))
        << "another conversation";
    EXPECT_EQ(shown.newestTime(a), 1001);
    // The most recently marked conversation comes first: 300 was marked after every message of
    // 200.
    EXPECT_EQ(shown.recentConversations(1), QStringList{QStringLiteral("300")});
}

TEST(ShownMessages, WhatWasForgottenStillCountsAsShown)
{
    ShownMessages shown;
    shown.beginSession(QStringLiteral("1"));
    const QString a = QStringLiteral("200");
    // kPerConversation + 1 messages, one more than the store keeps, so the first one is pushed
    // out.
    for (int i = 0; i <= ShownMessages::kPerConversation; ++i)
        ASSERT_TRUE(shown.markShown(a, a, 1000 + i, QString::number(i)));
    // The oldest went out of the store: a history that brings it again does not show it.
    EXPECT_TRUE(shown.wasShown(a, a, 1000, QStringLiteral("0")));
    EXPECT_FALSE(shown.markShown(a, a, 1000, QStringLiteral("0")));
    EXPECT_TRUE(shown.markShown(a, a, 5000, QStringLiteral("new")));
}

TEST(ShownMessages, AnotherAccountStartsAfresh)
{
    ShownMessages shown;
    const QString a = QStringLiteral("200");
    shown.beginSession(QStringLiteral("1"));
    shown.markShown(a, a, 1000, QStringLiteral("hi"));
    shown.beginSession(QStringLiteral("1"));
    EXPECT_TRUE(shown.resumed());
    EXPECT_TRUE(shown.wasShown(a, a, 1000, QStringLiteral("hi")));
    shown.beginSession(QStringLiteral("2"));
    EXPECT_FALSE(shown.resumed());
    EXPECT_FALSE(shown.knows(a));
}
