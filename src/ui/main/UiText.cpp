/*
 * Supplies the program's built-in message texts by id, along with small helpers for them.
 * FormatText fills the first %s placeholder. DisplayLines turns the stored "\n\r" breaks into
 * plain newlines for display. AppPicture loads an image from the icons folder beside the
 * executable, or else from the installed data folder. The text table is built once, on the first
 * lookup, and every later UiText call reads that same table.
 */
#include "ui/main/UiText.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

namespace parloo {

namespace {
// Built-in texts of the ids used here; the string table replaces them when a language applies.
const QHash<QString, QString> &builtIns()
{
    // The two-character break joined into the multi-line messages below; DisplayLines turns it
    // back into "\n" before such a text is shown.
    static const QString br = QStringLiteral("\n\r");
    static const QString site = QStringLiteral("http://www.parloo.example");
    // A function-local static, so it is initialised once (thread-safely, by the language rules) on
    // the first call and reused by every later lookup.
    static const QHash<QString, QString> t{
        {QStringLiteral("msgLoginFail"), QStringLiteral("Login failed. Please try again!")},
        {QStringLiteral("msgGetBuddy"), QStringLiteral("Loading buddy list ...")},
        {QStringLiteral("msgConnectFail"), QStringLiteral("Fail to connect to chat server.") + br + QStringLiteral("Please re-login !")},
        {QStringLiteral("msgLoginExpire"), QStringLiteral("Login session is expired or this account") + br + QStringLiteral("may logged in on another computer. Please re-login !")},
        {QStringLiteral("msgFriendList"), QStringLiteral("Parloo has detected loaded no contacts. It may be that an error has occured in returning your contacts list, in which case we recommend you relogin.") + br + QStringLiteral("However, if you have no Facebook Friends, we recommend you add some before using Parloo for Facebook")},
        {QStringLiteral("msgWrongPassword"), QStringLiteral("Wrong password. Please try again!")},
        {QStringLiteral("msgRegisterRequire"), QStringLiteral("Please login through Facebook website to confirm this computer then try again!")},
        {QStringLiteral("msgLoginStatus"), QStringLiteral("%s has signed into Facebook Chat using Parloo for Facebook (") + site + QStringLiteral(")")},
        {QStringLiteral("msgLogoutStatus"), QStringLiteral("%s has signed out of Facebook Chat using Parloo for Facebook (") + site + QStringLiteral(")")},
        {QStringLiteral("msgPostLink"), site},
        {QStringLiteral("msgOnlinenotify"), QStringLiteral(" is online.")},
        {QStringLiteral("msgOfflinenotify"), QStringLiteral(" is offline.")},
        {QStringLiteral("msgConflic"), QStringLiteral("Parloo for Facebook has detected that you are being regularly logged out of Facebook Chat.") + br + QStringLiteral("Do you want to continue to login to Parloo for Facebook?")},
        {QStringLiteral("msgPromote"), QStringLiteral("Parloo is a popular desktop instant messenger for Facebook.") + br + QStringLiteral("Most of our users like to share our link on Facebook and tell") + br + QStringLiteral("Their friends when they are chatting on Parloo by changing") + br + QStringLiteral("their status.") + br + QStringLiteral("Would you like to do so?")},
        {QStringLiteral("msgIncorrectPassword"), QStringLiteral("Incorrect email or password!")},
        {QStringLiteral("msgInternetProblem"), QStringLiteral("Please check your internet connection and try again!")},
        {QStringLiteral("msgSignin"), QStringLiteral("Signing in as %s")},
        {QStringLiteral("msgIntro"), QStringLiteral("Please login using your Facebook user name and password.")},
        {QStringLiteral("msgBanner"), QStringLiteral("Loading advertisments ...")},
        {QStringLiteral("msgNotice"), QStringLiteral("Notice")},
        {QStringLiteral("msgEndTask"), QStringLiteral("Do you want to close current mail/wall sending?")},
        {QStringLiteral("msgClosing"), QStringLiteral("Please wait...")},
        {QStringLiteral("OnlineCaption"), QStringLiteral("Online")},
        {QStringLiteral("OfflineCaption"), QStringLiteral("Offline")},
        {QStringLiteral("msgChatHistoryCaption"), QStringLiteral("%s 's chat history")},
        {QStringLiteral("AnnCaption"), QStringLiteral("Parloo for Facebook - Anncouncement")},
    };
    return t;
}
}  // namespace

QString UiText(const char *id)
{
    // An id not in the table gives an empty QString rather than an error; the id bytes are read as
    // Latin-1.
    return builtIns().value(QString::fromLatin1(id));
}

QString FormatText(const QString &format, const QString &arg)
{
    QString s = format;
    // Only the first "%s" is replaced: "Signing in as %s" with "user1" gives "Signing in as
    // user1"; a format without "%s" comes back unchanged and the argument is dropped.
    const qsizetype at = s.indexOf(QStringLiteral("%s"));
    if (at >= 0)
        s.replace(at, 2, arg);
    return s;
}

QImage AppPicture(const QString &fileName)
{
    // The folder beside the executable is tried first, so an icon there is used in place of the
    // installed one; PARLOO_DATA_INSTALL_DIR is a string literal joined to the path at build time.
    const QStringList folders{QCoreApplication::applicationDirPath() + QStringLiteral("/icons/"),
                              QStringLiteral(PARLOO_DATA_INSTALL_DIR "/icons/")};
    for (const QString &folder : folders) {
        QImage img(folder + fileName);
        // A null image means the file was absent or unreadable, and the next folder is then tried.
        if (!img.isNull())
            return img;
    }
    // Null when neither folder holds a readable file of that name, so callers must check isNull.
    return QImage();
}

QString DisplayLines(const QString &text)
{
    QString s = text;
    // E.g. "one\n\rtwo" becomes "one\ntwo"; a lone "\n" or "\r" is left as it is.
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return s;
}

}  // namespace parloo
