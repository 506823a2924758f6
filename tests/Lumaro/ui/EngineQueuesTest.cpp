// The engine's page-creation, thumbnail and image-load queues: a page job keeps copies
// of its parameters (an uncopyable one as its error) and a reference to its bag; image
// requests are cancelled by their key, queued and running alike.
#include "Lumaro/ui/EngineQueues.h"

#include "common/PropertyBag.h"
#include "platform/com/ComObject.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

TEST(EngineQueuesTest, APageJobCopiesItsParametersAndHoldsItsBag)
{
    Variant text(L"Music");
    VARIANT uncopyable;
    VariantInit(&uncopyable);
    uncopyable.vt = 0x7FF; // no type a variant can hold
    const ComPtr<ILumaroPropertyBag> bag = MakeComObject<PropertyBag>();

    const std::unique_ptr<PageCreateJob> job = MakePageCreateJob(L"Albums", text, uncopyable, bag.Get(), VARIANT_TRUE);
    text = Variant(L"changed");
    EXPECT_EQ(job->pageName, L"Albums");
    ASSERT_EQ(job->param1.vt, VT_BSTR);
    EXPECT_STREQ(job->param1.bstrVal, L"Music");
    EXPECT_EQ(job->param2.vt, VT_ERROR);
    EXPECT_EQ(job->param2.scode, DISP_E_BADVARTYPE);
    EXPECT_EQ(job->propertyBag.Get(), bag.Get());
    EXPECT_EQ(job->startSequence, VARIANT_TRUE);
}

// Records the keys it ran; the first job holds the worker until it is cancelled.
template <class Job>
class KeyedOwner : public JobQueueOwner<Job> {
public:
    HRESULT RunJob(Job& job, std::mutex& queueLock) override
    {
        std::unique_lock hold(lock_);
        started_ = true;
        changed_.notify_all();
        // The queue sets the flag without a word: look now and then, as handlers do.
        while (holdFirst_ && !job.cancelled)
            changed_.wait_for(hold, std::chrono::milliseconds(1));
        holdFirst_ = false;
        bool publish = false;
        {
            std::lock_guard queueHold(queueLock);
            publish = !job.cancelled;
        }
        if (publish)
            published_.push_back(job.key.low);
        ++ran_;
        changed_.notify_all();
        return S_OK;
    }

    void WaitUntilStarted()
    {
        std::unique_lock hold(lock_);
        changed_.wait_for(hold, std::chrono::seconds(30), [&] { return started_; });
    }

    std::vector<std::uint32_t> WaitForRuns(int count)
    {
        std::unique_lock hold(lock_);
        changed_.wait_for(hold, std::chrono::seconds(30), [&] { return ran_ >= count; });
        return published_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool holdFirst_ = true;
    bool started_ = false;
    int ran_ = 0;
    std::vector<std::uint32_t> published_;
};

template <class Job>
void ExpectCancelByKeyRemovesQueuedAndRunningRequests()
{
    KeyedOwner<Job> owner;
    JobQueue<Job> queue(owner);
    ASSERT_EQ(queue.Start(), S_OK);
    for (std::uint64_t ticket : {7, 7, 8, 7}) {
        auto job = std::make_unique<Job>();
        job->key = RequestKey::FromTicket(ticket);
        ASSERT_EQ(queue.Add(std::move(job)), S_OK);
    }
    owner.WaitUntilStarted();
    EXPECT_FALSE(CancelByKey(queue, RequestKey::FromTicket(std::uint64_t{7} << 32)));
    EXPECT_TRUE(CancelByKey(queue, RequestKey::FromTicket(7)));
    // The running 7 publishes nothing; the queued ones never run.
    EXPECT_EQ(owner.WaitForRuns(2), std::vector<std::uint32_t>{8});
    queue.Stop();
    EXPECT_FALSE(queue.HasWork());
}

TEST(EngineQueuesTest, ImageRequestsAreCancelledByTheirKeyQueuedAndRunning)
{
    ExpectCancelByKeyRemovesQueuedAndRunningRequests<ThumbnailJob>();
    ExpectCancelByKeyRemovesQueuedAndRunningRequests<ImageLoadJob>();
}

} // namespace
