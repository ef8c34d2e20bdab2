// The channel's answers: the event classifier, the poll loop's and the reconnect's decisions,
// the sequence and sender members and ParseMessage.
#include "FuzzText.h"

#include "protocol/Channel.h"
#include "session/SessionEvents.h"

using namespace parloo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString answer = fuzz::Text(data, size);

    ClassifyEvent(answer);
    for (int reconnects : {0, 1, 2, 3}) {
        ClassifyAnswer(answer, reconnects);
        ClassifyReconnect(answer, reconnects, HomeRedirectMarker());
    }
    ExtractSeq(answer);
    ExtractFrom(answer);

    TMSg msg;
    ParseMessage(answer, msg);
    // A line break in the text becomes a line feed and a carriage return: at most twice as long.
    fuzz::Check(msg.Text.size() <= 2 * answer.size() && msg.FromId.size() <= answer.size() &&
                    msg.FromName.size() <= answer.size() && msg.Time.size() <= answer.size(),
                "a message member longer than the answer");
    return 0;
}
