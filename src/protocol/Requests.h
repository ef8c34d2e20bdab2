#pragma once
// The service's status, wall, private-message, link-sharing and friend-list requests, each
// on a one-shot client seeded with the session's cookies. They block the calling thread and
// never touch windows; a failure is false (or "error" for FetchFriendList).
#include <QString>
#include <QStringList>

namespace parloo {

// Text between the first "UIComposer.focusInstance(&quot;" and the next "&quot;", or "0".
QString ExtractComposerId(const QString &page);
// The link composer id of the application filter page, or "0".
QString ExtractLinkComposerId(const QString &page);

struct TSharePreview {
    QString Title;
    QString Summary;
    QString FinalUrl = QStringLiteral("0");
};
TSharePreview ExtractSharePreview(const QString &answer);

// The members text that follows "&quot;<list id>&quot;" up to the next ");", or "0".
QString ExtractMembers(const QString &answer, const QString &listId);
// Whether a members text ("[1,2,3]") names the id (bracket or comma on both sides).
bool MembersContain(const QString &members, const QString &id);
// The field name of the member at a position: "members[" + hex (upper case) + "]".
QString MemberFieldName(int index);

bool SetStatus(const QString &text, const QString &privacy);
bool PostToWall(const QString &profileId, const QString &text);
bool SendPrivateMessage(const QString &userId, const QString &text, const QString &subject);
bool ShareLink(const QString &address);
QString FetchFriendList(const QString &listId);
bool SaveFriendList(const QString &listId, const QString &name, const QStringList &memberIds);

}  // namespace parloo
