/*
 * Builds the accounts and friend lists the simulator serves and looks accounts up in them. demo()
 * gives a small fixed world: two accounts with an email and password that one can sign in as, plus
 * others that are only friends, and lists owned by the two. large() generates one sign-in account
 * with any number of friends, some of them always online and spread over five lists. find and
 * findByEmail search linearly and return a pointer into accounts, so a pointer is good only until
 * accounts is changed.
 */
#include "Simulator.h"

namespace parloo::sim {

// Exact id match; the first match wins, and nullptr means no account has that id.
const Account *World::find(const QString &id) const
{
    for (const Account &a : accounts)
        if (a.id == id)
            return &a;
    return nullptr;
}

const Account *World::findByEmail(const QString &email) const
{
    for (const Account &a : accounts)
        if (!a.email.isEmpty() && a.email.compare(email, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

World World::demo()
{
    World w;
    // Appends to w through the capture; online and bot default to false, so only the later calls
    // that pass them make an account always online or a bot.
    auto add = [&](QString id, QString email, QString password, QString name, QString picture,
                   bool online = false, bool bot = false) {
        Account a;
        a.id = std::move(id);
        a.email = std::move(email);
        a.password = std::move(password);
        a.name = std::move(name);
        a.picture = std::move(picture);
        a.alwaysOnline = online;
        a.bot = bot;
        w.accounts.append(a);
    };
    // Ids above 2^32 as the service gave to newer accounts, and short old ones.
    add(QStringLiteral("100000456789012"), QStringLiteral("demo@example.com"),
        QStringLiteral("demo"), QStringLiteral("Zoë Ångström"),
        QStringLiteral("p_100000456789012.jpg"));
    add(QStringLiteral("1000321"), QStringLiteral("friend@example.com"), QStringLiteral("friend"),
        QStringLiteral("Jürgen Groß"), QStringLiteral("p_1000321.gif"));
    // Empty email and password: findByEmail skips this account, so only the first two accounts
    // added can sign in.
    add(QStringLiteral("4294967301"), QString(), QString(), QStringLiteral("Parloo Bot"),
        QStringLiteral("p_4294967301.png"), true, true);
    add(QStringLiteral("573920001"), QString(), QString(), QStringLiteral("Chloé Dubois"),
        QStringLiteral("p_573920001.jpg"), true);
    add(QStringLiteral("100000111111111"), QString(), QString(), QStringLiteral("Анна Петрова"),
        QStringLiteral("p_100000111111111.png"), true);
    add(QStringLiteral("100000222222222"), QString(), QString(), QStringLiteral("王芳"),
        QStringLiteral("p_100000222222222.jpg"));
    add(QStringLiteral("100000333333333"), QString(), QString(), QStringLiteral("Seán O'Brien"),
        QStringLiteral("broken.jpg"));
    // The two people one can sign in as are friends of everybody.
    for (int person = 0; person < 2; ++person)
        for (Account &other : w.accounts)
            if (other.id != w.accounts[person].id) {
                // The contains checks keep friends free of duplicates. The pass for person 0
                // already links demo and 1000321 both ways, so the pass for person 1 would add
                // each id a second time without them.
                if (!w.accounts[person].friends.contains(other.id))
                    w.accounts[person].friends.append(other.id);
                if (!other.friends.contains(w.accounts[person].id))
                    other.friends.append(w.accounts[person].id);
            }
    // Relies on the demo account being added first. Each list reads as owner, list id, name,
    // members, the same layout large() fills through members.
    const QString me = w.accounts[0].id;
    w.lists.append({me, QStringLiteral("1001"), QStringLiteral("Limited Profile"), {}});
    w.lists.append({me,
                    QStringLiteral("1002"),
                    QStringLiteral("Family"),
                    {QStringLiteral("1000321"), QStringLiteral("100000111111111")}});
    w.lists.append({me,
                    QStringLiteral("1003"),
                    QStringLiteral("Work Café"),
                    {QStringLiteral("573920001"), QStringLiteral("4294967301")}});
    w.lists.append(
        {QStringLiteral("1000321"), QStringLiteral("2001"), QStringLiteral("Limited Profile"), {}});
    w.lists.append({QStringLiteral("1000321"),
                    QStringLiteral("2002"),
                    QStringLiteral("Schule"),
                    {QStringLiteral("100000456789012")}});
    return w;
}

// The one account returned first in accounts; a friends count of zero or less gives it no friends.
World World::large(int friends, int onlinePercent)
{
    World w;
    Account me;
    me.id = QStringLiteral("100000900000000");
    me.email = QStringLiteral("big@example.com");
    me.password = QStringLiteral("secret");
    me.name = QStringLiteral("Bénédicte Large");
    me.picture = QStringLiteral("p_100000900000000.jpg");
    static const char16_t *firstNames[] = {u"Łukasz", u"Ana",  u"Søren", u"Mehmet",
                                           u"Yuki",   u"Olga", u"José",  u"Ines"};
    QList<FriendList> lists;
    // Five empty lists with ids 3001 to 3005, named "List 1" to "List 5".
    for (int l = 0; l < 5; ++l)
        lists.append({me.id, QString::number(3001 + l), QStringLiteral("List %1").arg(l + 1), {}});
    for (int i = 0; i < friends; ++i) {
        Account f;
        // Ids start at 200000000000, past 32 bits: i = 42 gives "200000000042".
        f.id = QString::number(200000000000LL + i);
        // First names cycle by i % 8 and the number is padded to five digits: i = 9 gives "Ana
        // Friend00009".
        f.name = QStringLiteral("%1 Friend%2")
                     .arg(QString::fromUtf16(firstNames[i % 8]))
                     .arg(i, 5, 10, QLatin1Char('0'));
        // Picture types cycle jpg, png, gif by i % 3.
        f.picture = QStringLiteral("p_%1.%2").arg(f.id, i % 3 == 0   ? QStringLiteral("jpg")
                                                        : i % 3 == 1 ? QStringLiteral("png")
                                                                     : QStringLiteral("gif"));
        // 37 and 100 share no factor, so (i * 37) % 100 takes each value 0 to 99 once in every run
        // of 100 friends, and exactly onlinePercent of each run is online. With 30, i = 3 gives 11
        // and is online; i = 1 gives 37 and is not.
        f.alwaysOnline = (i * 37) % 100 < onlinePercent;
        f.friends.append(me.id);
        me.friends.append(f.id);
        // Remainders 0 to 4 pick a list and 5 and 6 pick none, so about five friends in seven are
        // listed: i = 15 joins List 2, i = 12 joins no list.
        if (i % 7 < 5)
            lists[i % 7].members.append(f.id);
        w.accounts.append(f);
    }
    // Prepended after the loop so that the sign-in account is accounts[0], as in demo().
    w.accounts.prepend(me);
    w.lists = lists;
    return w;
}

}  // namespace parloo::sim
