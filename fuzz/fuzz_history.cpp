// The history readers: the home page's chat state, the unread conversations and every message
// of a history text, handed to a front-end that checks each record.
#include "FuzzText.h"

#include "protocol/History.h"
#include "session/Ids.h"
#include "session/Session.h"
#include "session/SessionEvents.h"

using namespace parloo;

namespace {

// A front-end in which both message callbacks check each record they receive. The remaining
// callbacks do nothing.
class CheckingFront : public SessionEvents {
public:
    void post(int, int) override {}
    void MessageArrived(std::unique_ptr<TMSg> msg) override { CheckRecord(*msg); }
    void typingNotice(uint32_t, uint32_t) override {}
    void ownPictureLoaded(const QImage &) override {}
    void bannerWorkerDue() override {}
    bool showOwnHistoryMessage(std::unique_ptr<TMSg> msg) override
    {
        CheckRecord(*msg);
        return true;
    }

private:
    // A record must have text, ids that both pass IsDecimalId, and be flagged as history and not
    // live.
    static void CheckRecord(const TMSg &msg)
    {
        fuzz::Check(!msg.Text.isEmpty(), "a history record without text");
        fuzz::Check(IsDecimalId(msg.FromId) && IsDecimalId(msg.ToId),
                    "a history record whose ids are not decimal", msg.FromId + u' ' + msg.ToId);
        fuzz::Check(msg.IsHistory && !msg.IsLive, "a history record marked live");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CheckingFront front;
    // Runs once per process. Under DataLock it gives the session a user, a small buddy list and
    // this front, so the readers that consult the session find them set.
    static const bool once = [] {
        std::lock_guard lock(Session.DataLock);
        Session.UserId = QStringLiteral("100000456789012");
        Session.BuddyList = {QStringLiteral("O1000321:J\\u00fcrgen:-1"), QStringLiteral("X1:One")};
        Session.MainWindow = &front;
        return true;
    }();
    (void)once;

    const QString text = fuzz::Text(data, size);
    const QString display = ChatDisplayText(text);
    // Reading the chat display part out of a page never lengthens it.
    fuzz::Check(display.size() <= text.size(), "chat display text longer than the page");
    // Falls back to the raw text when no display part is found, so the unread-id reader still gets
    // input.
    for (const QString &id : UnreadConversationIds(display.isEmpty() ? text : display))
        fuzz::Check(IsDecimalId(id), "an unread conversation id that is not decimal", id);
    OwnHistoryText(text);
    ShowHistoryMessages(text, HistoryShow::All);
    return 0;
}
