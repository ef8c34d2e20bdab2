/*
 * Asks the first IP-echo service for the address and, only when that answer is empty, the second
 * one.
 */
#include "productweb/PublicAddress.h"

#include "session/Endpoints.h"
#include "session/Http.h"

namespace parloo {

QString LookUpPublicAddress()
{
    QString answer = FetchPage(IpEchoFirstUrl(QStringLiteral("/automation/n09230945.asp")));
    if (answer.isEmpty())
        answer = FetchPage(IpEchoSecondUrl(QStringLiteral("/")));
    return answer;
}

}  // namespace parloo
