/*
 * Writes a fixed set of chat-log files into a folder so the search tests run against logs built
 * the way real ones are. LoggedLine builds one logged message from a bold title run holding the
 * sender and time, and a body run holding the prepared text. WriteLog encodes a list of such lines
 * and writes them over a file. WriteLogFixture writes three logs, each named by an account id
 * followed by a buddy id. The message texts carry accents, mixed case, a line break and markup
 * characters that the search tests query for, so editing them changes the hits those tests expect.
 */
#pragma once
// A small set of chat logs written as the renderer writes them: account 100 with buddies 200
// (Jean Dupont) and 300 (Bob Smith), and account 999 with buddy 200.
#include "conversation/ChatLog.h"
#include "conversation/Renderer.h"
#include "settings/Options.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace parloo::test {

// One logged message: the title run and the text run, as MessageRenderer logs them.
inline QString LoggedLine(const QString &name, const QString &when, const QString &text)
{
    // The sender's name is HTML-escaped so a name holding < or & stays text. The time string goes
    // into the markup unescaped.
    const TFontType title{QStringLiteral("Arial"), 0, 10, true, false};
    const TFontType body{QStringLiteral("Arial"), 16711680, 10, false, false};
    return FontRun(title, QStringLiteral("<B>") + name.toHtmlEscaped() + QStringLiteral(" (") +
                              when + QStringLiteral("):</B>")) +
           FontRun(body, PrepareMessageText(text, false, false, QString()));
}

inline bool WriteLog(const QString &path, const QStringList &lines)
{
    QFile f(path);
    // Truncate makes a rerun replace the file rather than add to it. A failed open, or a write
    // that returns 0 or -1, gives false.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(EncodeLogLines(lines)) > 0;
}

// The search tests compare LogHit::date with kMonday, so this must match exactly the text placed
// in the title run.
inline const QString kMonday = QStringLiteral("Monday, March 01, 2010 9:15 am");
inline const QString kFriday = QStringLiteral("Friday, March 05, 2010 6:40 pm");

inline bool WriteLogFixture(const QString &folder)
{
    const QString d = folder + QLatin1Char('/');
    // The names 100200 and 100300 belong to account 100, and 999200 to account 999, which lets
    // account filtering be tested. Each list's order fixes the line indexes the search tests
    // expect; for example, 100200:2 is the "hello\n\rworld" line. The && chain stops at the first
    // failed write.
    return WriteLog(d + QStringLiteral("100200.htm"),
                    {LoggedLine(QStringLiteral("Me"), kMonday, QStringLiteral("Salut Jean")),
                     LoggedLine(QStringLiteral("Jean Dupont"), kMonday,
                                QStringLiteral("Le café est prêt, on se voit à midi ?")),
                     LoggedLine(QStringLiteral("Me"), kMonday, QStringLiteral("hello\n\rworld")),
                     LoggedLine(QStringLiteral("Jean Dupont"), kFriday,
                                QStringLiteral("is a < b & c > d?"))}) &&
           WriteLog(d + QStringLiteral("100300.htm"),
                    {LoggedLine(QStringLiteral("Bob Smith"), kFriday,
                                QStringLiteral("Coffee or CAFE tomorrow?")),
                     LoggedLine(QStringLiteral("Me"), kFriday, QStringLiteral("hello there"))}) &&
           WriteLog(d + QStringLiteral("999200.htm"),
                    {LoggedLine(QStringLiteral("Other"), kFriday, QStringLiteral("Un café ?"))});
}

}  // namespace parloo::test
