#pragma once
// End-to-end fixture: parloo-sim in-process on port 0, the endpoints pointed at it, a
// recording front-end that plays the dispatcher's part (buddy-list worker on SignedIn,
// channel worker on BuddyListReady).
#include "Simulator.h"
#include "support/SimEndpoints.h"
#include "protocol/BuddyList.h"
#include "session/Endpoints.h"
#include "protocol/SignIn.h"
#include "protocol/Workers.h"
#include "session/Session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace parloo::test {

using namespace std::chrono_literals;

class Recorder : public SessionEvents {
public:
    void post(int group, int event) override
    {
        const Notification n{group, event};
        {
            std::lock_guard lock(m);
            posts.push_back(n);
        }
        cv.notify_all();
        if (!dispatch)
            return;
        if (n == Notify::SignedIn)
            StartBuddyListWorker();
        else if (n == Notify::BuddyListReady)
            StartChannelWorker();
    }
    void MessageArrived(std::unique_ptr<TMSg> msg) override
    {
        {
            std::lock_guard lock(m);
            messages.push_back(*msg);
        }
        cv.notify_all();
        // Runs on the thread that delivers, which waits meanwhile (as for the windows).
        if (onMessage)
            onMessage(*msg);
    }
    void typingNotice(uint32_t low, uint32_t high) override
    {
        {
            std::lock_guard lock(m);
            typing.push_back((quint64(high) << 32) | low);
        }
        cv.notify_all();
    }
    void ownPictureLoaded(const QImage &) override {}
    void bannerWorkerDue() override {}
    bool showOwnHistoryMessage(std::unique_ptr<TMSg> msg) override
    {
        {
            std::lock_guard lock(m);
            ownHistory.push_back(*msg);
        }
        cv.notify_all();
        return true;
    }
    template <class Pred>
    bool waitFor(Pred pred, std::chrono::milliseconds deadline = 10s)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, deadline, [&] { return pred(); });
    }
    bool waitForPost(Notification n, std::chrono::milliseconds deadline = 10s)
    {
        return waitFor([&] { return count(n) > 0; }, deadline);
    }
    int count(Notification n) const  // caller holds m or accepts a snapshot
    {
        int c = 0;
        for (Notification p : posts)
            c += p == n;
        return c;
    }
    std::vector<Notification> snapshot()
    {
        std::lock_guard lock(m);
        return posts;
    }

    std::mutex m;
    std::condition_variable cv;
    std::vector<Notification> posts;
    std::vector<TMSg> messages;
    std::vector<TMSg> ownHistory;
    std::vector<quint64> typing;
    bool dispatch = true;
    std::function<void(const TMSg &)> onMessage;
};

class SessionFixture : public ::testing::Test {
protected:
    explicit SessionFixture(sim::World world = sim::World::demo()) : sim(std::move(world)) {}

    void SetUp() override
    {
        sim.setHoldTime(300ms);
        sim.setBotDelays(50ms, 100ms);
        ASSERT_TRUE(sim.start());
        SetEndpoints(parloo::testing::EndpointsFor(sim));
        SetBuddyPollTiming({50ms, 300ms});
        Session.MainWindow = &rec;
        Session.Shown.clear();
        me = sim.demoAccount();
    }

    void TearDown() override
    {
        JoinAllWorkers();
        EXPECT_FALSE(AnyWorkerRunning());
        Session.MainWindow = nullptr;
        sim.stop();
    }

    // Signs in and waits for the sign-in worker's one notification.
    Notification signIn(const QString &email, const QString &password)
    {
        const size_t before = rec.snapshot().size();
        BeginSignIn(email, password);
        Notification got{-1, -1};
        rec.waitFor([&] {
            for (size_t i = before; i < rec.posts.size(); ++i)
                if (rec.posts[i].group == GroupSignIn) {
                    got = rec.posts[i];
                    return true;
                }
            return false;
        });
        return got;
    }

    // Signed in with the buddy list read and the channel worker waiting on the service.
    void signInFully()
    {
        ASSERT_EQ(signIn(me.email, me.password), Notify::SignedIn);
        ASSERT_TRUE(rec.waitForPost(Notify::BuddyListReady));
        ASSERT_TRUE(sim.waitForHeldPoll(me.id, 10s));
    }

    // The first poll's answer is only read for events, so a refresh or a fault meant for the
    // channel loop must meet a later poll: wait until one of those is held.
    void waitForLaterPoll()
    {
        ASSERT_TRUE(sim.waitFor(
            [](const QList<sim::RecordedRequest> &reqs, const QList<sim::Action> &) {
                for (const auto &r : reqs)
                    if (r.hostRole == QLatin1String("channel") &&
                        r.path.contains(QLatin1String("/false/")))
                        return true;
                return false;
            },
            10s));
        ASSERT_TRUE(sim.waitForHeldPoll(me.id, 10s));
    }

    QList<sim::RecordedRequest> requestsTo(const QString &path)
    {
        QList<sim::RecordedRequest> out;
        for (const sim::RecordedRequest &r : sim.requests())
            if (r.path == path)
                out.append(r);
        return out;
    }

    sim::Simulator sim;
    Recorder rec;
    sim::Account me;
};

inline QStringList fieldNames(const sim::FieldList &fields)
{
    QStringList names;
    for (const auto &f : fields)
        names.append(f.first);
    return names;
}

}  // namespace parloo::test
