/*
 * Checks how an action queue hands actions from other threads to a link of the chain, and how it
 * gives up its holders when emptied. Each test takes a holder of its own before Enqueue, so the
 * action outlives whatever the queue releases and the holder count shows who still has a share.
 * The shared destroyed counter, raised by the action's destructor, shows that the last release
 * frees the object.
 */
#include "upnp/control/ActionQueue.h"
#include "ControlPointHelpers.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using control_test::CodeRecordingAction;

// A chain link that takes what the queue holds whenever the chain wakes.
class QueueReader final : public ChainLink {
public:
    explicit QueueReader(ActionQueue& queue) : queue_(queue) {}
    void PreSelect(PollSet&, int&) override {}
    void PostSelect(int, const PollSet&) override
    {
        // A promise takes one value and throws on a second, so a reader serves a test that queues
        // a single action.
        if (UpnpAction* action = queue_.Dequeue())
            found.set_value(action);
    }

    std::promise<UpnpAction*> found;

private:
    ActionQueue& queue_;
};

TEST(ActionQueueTest, AnActionQueuedFromAnotherThreadWakesTheChainThatTakesIt)
{
    std::atomic<int> destroyed{0};
    web_test::RunningChain running;
    ActionQueue queue(running.chain);
    auto reader = std::make_shared<QueueReader>(queue);
    std::future<UpnpAction*> found = reader->found.get_future();
    running.chain.AddLink(reader);
    running.OnChain([] {});

    auto* action = new CodeRecordingAction(false, &destroyed);
    action->AddHolder();
    std::thread([&] { queue.Enqueue(action); }).join();
    ASSERT_EQ(found.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    UpnpAction* taken = found.get();
    EXPECT_EQ(taken, action);
    // One holder is the test's, the other came out of the queue with the pointer. Whoever dequeues
    // must release it, or the action is never destroyed.
    EXPECT_EQ(action->Holders(), 2u);
    taken->ReleaseHolder();
    action->ReleaseHolder();
    EXPECT_EQ(destroyed, 1);
}

TEST(ActionQueueTest, DiscardAllReleasesQueuedActionsWithoutRunningThem)
{
    std::atomic<int> destroyed{0};
    web_test::RunningChain running;
    ActionQueue queue(running.chain);
    std::vector<CodeRecordingAction*> actions;
    for (int made = 0; made < 3; ++made) {
        actions.push_back(new CodeRecordingAction(false, &destroyed));
        actions.back()->AddHolder();
        ASSERT_EQ(queue.Enqueue(actions.back()), S_OK);
    }
    queue.DiscardAll();
    // An empty queue answers null, which is also how PostSelect tells that there is nothing to
    // take.
    EXPECT_EQ(queue.Dequeue(), nullptr);
    // Only the creator's holders are left, and no action reported anything.
    for (CodeRecordingAction* action : actions) {
        EXPECT_EQ(action->Holders(), 1u);
        EXPECT_TRUE(action->Outcomes().empty());
        action->ReleaseHolder();
    }
    EXPECT_EQ(destroyed, 3);
}

} // namespace
