#pragma once
// The lines of BuddyList: "G" friend lists, "O" online and "X" offline buddies, each
// "<kind><id>:<name>[:<list id>]" with the name as the service sent it, and the presence lines
// "<id>:<list id>" of an incremental poll. Every reader of the list (the buddy tree, the
// history, parloo-cli) splits them here.
#include <QString>
#include <QStringList>

namespace parloo {

struct BuddyLine {
    QChar kind;  // 'G', 'O' or 'X'; null for a presence line
    QString id;
    QString name;  // as the service sent it; empty on a presence line
    QString listId;  // the list of an "O" or presence line; empty when the line names none
};
// Splits any line of the list. An "O" line's list id is its last field when that is a decimal
// id, so a name may hold colons. The fields are filled as far as the line goes; the result is
// false for a line without a colon or with nothing before it, which names nobody.
bool ParseBuddyLine(const QString &line, BuddyLine &out);

// A name as the buddy tree shows it: one blank directly after the line's colon is not part of it.
QString BuddyCaptionName(const QString &name);

// The name of an online ("O") buddy, else of an offline ("X") one, as the list carries it;
// empty when the id is in neither.
QString BuddyListName(const QStringList &buddyList, const QString &userId);

}  // namespace parloo
