#pragma once
// The lines of BuddyList: "G" friend lists, "O" online and "X" offline buddies, each
// "<kind><id>:<name>[:<list id>]" with the name as the service sent it.
#include <QString>
#include <QStringList>

namespace parloo {

struct BuddyLine {
    QChar kind;
    QString id;
    QString name;
    QString listId;  // empty when the line names none
};
// False for a line without a colon or with nothing before it.
bool ParseBuddyLine(const QString &line, BuddyLine &out);

// The name of an online ("O") buddy, else of an offline ("X") one, as the list carries it;
// empty when the id is in neither.
QString BuddyListName(const QStringList &buddyList, const QString &userId);

}  // namespace parloo
