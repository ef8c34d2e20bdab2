/*
 * Holds the program's user-visible texts in one hash keyed by string id, filled from a fixed list
 * of built-in English texts in which "{home}" is replaced by a home address. The constructor and
 * reset rebuild the whole hash from that list, and setText only overwrites ids already present, so
 * the set of ids never changes after construction. A shared mutex lets text and currentVersion run
 * side by side while reset, setText and setCurrentVersion take it exclusively. Ids and BuiltIn
 * read the constant list directly and take no lock.
 */
#include "i18n/StringTable.h"

#include <mutex>

namespace parloo {

// The application's table, built with the default home address; Str in the header reads it.
StringTable Strings;

namespace {

// One entry of the built-in list: an id kept as a plain char string and compared as Latin-1, and
// its UTF-16 English text.
struct BuiltInText {
    const char *id;
    const char16_t *text;  // "{home}" stands for the product's home address
};

// Line breaks are a line feed followed by a carriage return, in that order.
constexpr BuiltInText kBuiltIn[] = {
    {"msgstatushint", u"Set status on your wall"},
    {"msgmusicstatushint", u"Set current song on your wall"},
    {"msgKeycannotuse", u"This key cannot be used"},
    {"strSecond", u"seconds"},
    {"strminute", u"minute"},
    {"strminutes", u"minutes"},
    {"msgSignOutRequire",
     u"Language will be changed after signing out. Do you want to sign out now?\n\r"
     u"Click Yes to sign-out now or No to change language later."},
    {"msgHotKeyInUse", u"Hot key is being used. Please choose another!"},
    {"msgEndTask", u"Do you want to close current mail/wall sending?"},
    {"AnnCaption", u"Parloo for Facebook - Anncouncement"},
    {"msgMusicStatus", u" is listening to %s"},
    {"msgGetBuddy", u"Loading buddy list ..."},
    {"msgLoginFail", u"Login failed. Please try again!"},
    {"msgMessageSent", u"Message sent."},
    {"msgOfflinenotify", u" is offline."},
    {"msgOnlinenotify", u" is online."},
    {"msgRecommend", u"has invited you to use Parloo for Facebook which can be downloaded at "
                     u"{home} to chat with him/her."},
    {"SendButtonCaption", u"Send"},
    {"msgSignin", u"Signing in as %s"},
    {"msgOffline", u"%s is no longer online. Following message \"%s\" has not been sent."},
    {"msgBanner", u"Loading advertisments ..."},
    {"AboutCaption", u"About"},
    {"OptionCaption", u"Preferences"},
    {"ClearHistoryCaption", u"Clear chat history"},
    {"OnlineCaption", u"Online"},
    {"OfflineCaption", u"Offline"},
    {"msgLoginExpire", u"Login session is expired or this account\n\r"
                       u"may logged in on another computer. Please re-login !"},
    {"msgConnectFail", u"Fail to connect to chat server.\n\rPlease re-login !"},
    {"msgIncorrectPassword", u"Incorrect email or password!"},
    {"msgNoReponse", u"No reponsding from server. Send message fail!"},
    {"cbEdu1", u"High School"},
    {"cbEdu2", u"Some College/Assoc. Degree"},
    {"cbEdu3", u"College/University Degree"},
    {"cbEdu4", u"Graduate/Postgraduate Degree"},
    {"msgIntro", u"Please login using your Facebook user name and password."},
    {"msgPasswordNotKept", u"Your password will not be remembered: %s."},
    {"msgKeyringMissing", u"no keyring (Secret Service) runs on this desktop"},
    {"msgKeyringNoAnswer", u"the desktop's keyring did not answer (it may be locked)"},
    {"msgKeyringRefused", u"the desktop's keyring refused it"},
    {"msgKeyringNotFound", u"the desktop's keyring did not keep it"},
    {"msgRecommendOffline", u"%s is no longer online.Recommend has not been sent."},
    {"wallDlgCaption", u"Please type your post on Wall below"},
    {"msgDlgCaption", u"Please type message you want to send below"},
    {"msgNewVersion", u"A New Version Of Parloo for Facebook Has Been Released. \n\r"
                      u"In order To continue To Use Parloo, Please update The New Version.\n\r"
                      u"Do you want to update now?"},
    {"msgTyping", u"%s is typing message..."},
    {"msgClearHistoryConfirm", u"Are you sure you wish to clear the chat history with %s?"},
    {"msgCancelConfirm",
     u"Are you sure you wish to cancel? You will lose the message you have typed."},
    {"msgMsgReceive", u"Message received from %s"},
    {"msgChattingStatus", u"%s is chatting with 4 friends using Parloo for Facebook ({home})"},
    {"msgPromote", u"Parloo is a popular desktop instant messenger for Facebook.\n\r"
                   u"Most of our users like to share our link on Facebook and tell\n\r"
                   u"Their friends when they are chatting on Parloo by changing\n\r"
                   u"their status.\n\r"
                   u"Would you like to do so?"},
    {"msgConflic", u"Parloo for Facebook has detected that you are being regularly logged out of "
                   u"Facebook Chat.\n\r"
                   u"Do you want to continue to login to Parloo for Facebook?"},
    {"msgLoginStatus", u"%s has signed into Facebook Chat using Parloo for Facebook ({home})"},
    {"msgLogoutStatus", u"%s has signed out of Facebook Chat using Parloo for Facebook ({home})"},
    {"msgInternetProblem", u"Please check your internet connection and try again!"},
    {"msgPleasewait", u"Please wait..."},
    {"msgSending", u"Progress %d/%d"},
    {"msgDone", u"Done"},
    {"msgCurUser", u"Sending to %s"},
    {"msgBoldToolTip", u"Click to make text Bold"},
    {"msgUnderlineToolTip", u"Click to underline text"},
    {"msgEmoticonTooltip", u"Click to insert an emoticon"},
    {"msgDefaultMessage",
     u"Type your message here\n\r"
     u"----------------------\n\r"
     u"Hi!\n\r"
     u"%s is using Parloo for Facebook and he asked us to recommend you to Parloo for Facebook.\n\r"
     u"Parloo for Facebook is free instant message for Facebook."},
    {"msgDefaultSubject", u"%s Recommends Parloo for Facebook"},
    {"msgNoNewVersion", u"There is no new version available to update now."},
    {"Chatlog", u"Show chat log"},
    {"SaveChatCaption", u"Save Conversation"},
    {"msgChatHistoryCaption", u"%s 's chat history"},
    {"msgVersion", u"Version %s"},
    {"msgFriendList",
     u"Parloo has detected loaded no contacts. It may be that an error has occured in returning "
     u"your contacts list, in which case we recommend you relogin.\n\r"
     u"However, if you have no Facebook Friends, we recommend you add some before using Parloo for "
     u"Facebook"},
    {"msgSaveConversation", u"Conversation saved successfully!"},
    {"pnClearHistory", u"Clearing chat history please wait..."},
    {"msgSetStatusFail", u"Setting status failed!"},
    {"msgWrongPassword", u"Wrong password. Please try again!"},
    {"msgPostLink", u"{home}"},
    {"optConnection", u"Connection"},
    {"optGeneral", u"General"},
    {"otpNotify", u"Notifications"},
    {"optMessage", u"Messages"},
    {"optPromotion", u"Promotion"},
    {"optShortcuts", u"Shortcuts"},
    {"msgPort", u"Proxy port should be in range 0..65536"},
    {"msgNewVersionNotRequire", u"A new version of Parloo for Facebook has been released. The "
                                u"update is optional. Do you wish to update?"},
    {"msgStatusEmpty", u"Status text is empty."},
    {"msgCancel",
     u"Are you sure you wish to cancel? All your recent preference changes will be lost."},
    {"msgDefault", u"Are you sure you wish to reset all features to their default?"},
    {"msgProxy", u"Proxy settings will be applied at sign-in time."},
    {"msgRegisterRequire",
     u"Please login through Facebook website to confirm this computer then try again!"},
    {"msgNotice", u"Notice"},
    {"msgClosing", u"Please wait..."},
    {"msgMessageCut", u" [...] (the rest of this message was too long)"},
    {"msgTooManyPages", u"Too many conversations are open: close one to open another."},
    {"msgTooManyPagesLogged",
     u"Too many conversations are open: the message from %s is in the chat history."},
    {"msgNextAttempt", u"Next attempt at %s"},
    {"msgMessagesMissed", u"Some messages may be missing (%s): the connection skipped them and "
                          u"they could not be read back. The chat history has what did arrive."},
    {"msgNewVersionDownload", u"A new version of Parloo for Facebook has been released. Your "
                              u"package manager installs it.\n\r"
                              u"Do you want to open the download page?"},
    {"EmoticonCaption", u"Emoticons"},
    // Spell checking and the search of the chat logs.
    {"msgSpellAdd", u"Add to dictionary"},
    {"msgSpellIgnore", u"Ignore"},
    {"msgSpellNoSuggestions", u"(no suggestions)"},
    {"msgSpellAutomatic", u"Automatic (the program's language)"},
    {"accCheckSpelling", u"Check spelling as you type"},
    {"accSpellLanguage", u"Spelling dictionary"},
    {"accLogSearch", u"Search the chat logs"},
    {"accLogSearchAll", u"Search the chat logs of every account"},
    {"accLogSearchButton", u"Start or stop the search"},
    {"accLogSearchHits", u"Messages found"},
    {"msgLogSearchStop", u"Stop"},
    {"msgLogSearching", u"Searching... %s found"},
    {"msgLogSearchDone", u"%s found"},
    {"msgLogSearchBuddy", u"Buddy"},
    {"msgLogSearchDate", u"Date"},
    {"msgLogSearchLine", u"Message"},
    // Names and descriptions read by screen readers.
    {"accStatusBox", u"Status"},
    {"accMusicButton", u"Set current song on your wall"},
    {"accBuddyTree", u"Buddy list"},
    {"accCloseRecommend", u"Close"},
    {"accBanner", u"Banner"},
    {"accMessageTo", u"Message to %s"},
    {"accConversationWith", u"Conversation with %s"},
    {"accOnline", u"online"},
    {"accIdle", u"idle"},
    {"accOffline", u"offline"},
    {"accUnread", u"unread message"},
    {"accPreferencePages", u"Pages"},
    {"accNewMessage", u"New message from %s"},
    {"accComposerText", u"Message"},
    {"accFontSample", u"Sample"},
    {"FontCaption", u"Font"},
    {"accListName", u"List name"},
    {"accListMembers", u"Friends in the list"},
    {"accAnnouncement", u"Announcement"},
};

// What currentVersion reports until setCurrentVersion is first called.
const QString kInitialVersion = QStringLiteral("1.42");

// Converts a built-in text and replaces every "{home}" in it with the given address. A text
// without the placeholder, such as "Send", comes back unchanged, while "msgPostLink" becomes the
// address alone. An empty address simply removes the placeholder. fromUtf16 reads up to the
// terminating zero that each u"" literal carries.
QString substitute(const char16_t *text, const QString &home)
{
    QString s = QString::fromUtf16(text);
    s.replace(QLatin1String("{home}"), home);
    return s;
}

}  // namespace

// The version starts at kInitialVersion and reset fills the texts; no other thread can hold the
// lock yet.
StringTable::StringTable(const QString &homeAddress) : m_version(kInitialVersion)
{
    reset(homeAddress);
}

// Each id in kBuiltIn order, built on the first call only. The language guarantees that a static
// local is initialized exactly once, even when several threads make the first call at the same
// time.
const QStringList &StringTable::Ids()
{
    static const QStringList ids = [] {
        QStringList out;
        for (const BuiltInText &b : kBuiltIn)
            out << QLatin1String(b.id);
        return out;
    }();
    return ids;
}

// A linear search over the built-in list in which the first matching id wins; an unknown id gives
// an empty QString. It never consults a table, so texts replaced by a language file do not change
// what it returns.
QString StringTable::BuiltIn(const QString &id, const QString &homeAddress)
{
    for (const BuiltInText &b : kBuiltIn)
        if (id == QLatin1String(b.id))
            return substitute(b.text, homeAddress);
    return {};
}

// Shared lock, so many readers may run at once. QHash::value gives an empty string for an unknown
// id, so callers cannot tell a missing id from an empty text.
QString StringTable::text(const QString &id) const
{
    std::shared_lock lock(m_mutex);
    return m_texts.value(id);
}

// find is used instead of operator[] so an unknown id is never inserted; the table keeps exactly
// the built-in ids, and the caller learns of the miss through the false result.
bool StringTable::setText(const QString &id, const QString &text)
{
    std::unique_lock lock(m_mutex);
    auto it = m_texts.find(id);
    if (it == m_texts.end())
        return false;
    *it = text;
    return true;
}

// The new hash is built before the lock is taken, so readers are blocked only for the move
// assignment and see either the old table or the new one, never a mix. Every text set through
// setText since the last reset is discarded; the version is left as it is.
void StringTable::reset(const QString &homeAddress)
{
    QHash<QString, QString> texts;
    for (const BuiltInText &b : kBuiltIn)
        texts.insert(QLatin1String(b.id), substitute(b.text, homeAddress));
    std::unique_lock lock(m_mutex);
    m_texts = std::move(texts);
}

// Read under the same shared lock as the texts, so a reader never sees a half-assigned string.
QString StringTable::currentVersion() const
{
    std::shared_lock lock(m_mutex);
    return m_version;
}

// Exclusive lock; the version is independent of the texts, and reset does not touch it.
void StringTable::setCurrentVersion(const QString &version)
{
    std::unique_lock lock(m_mutex);
    m_version = version;
}

}  // namespace parloo
