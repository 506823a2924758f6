// The content source's tick on a manual clock, over a fake ContentDirectory service,
// and the ContainerUpdateIDs text.
#include "LumaroDMS/ContentSource.h"
#include "DmsTestHelpers.h"
#include "FakeServicesHelpers.h"
#include "platform/kernel/LocalEvent.h"
#include "platform/microstack/WebHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

using dms_test::FakeContentDirectory;
using dms_test::WaitUntil;

TEST(ContentSourceTest, PollsEveryTickChecksEveryTwentiethAndReloadsOncePerSignal)
{
    ComPtr<FakeContentDirectory> directory = MakeComObject<FakeContentDirectory>();
    const std::shared_ptr<LocalEvent> suffixChange = LocalEvent::Create(false, false);
    std::atomic<int> reloads{0};
    ComPtr<ContentSource> source =
        MakeComObject<ContentSource>(ComPtr<IContentDirectoryService>(directory.Get()), nullptr, nullptr, [&] {
            if (!suffixChange->TryAcquire())
                return false;
            ++reloads;
            return true;
        });
    // Declared after the source: a failed assertion stops the chain before the source goes.
    struct : web_test::RunningChain {
        using RunningChain::StopChain;
    } running;
    ASSERT_EQ(source->Start(running.chain), S_OK);
    EXPECT_EQ(directory->Listener(), static_cast<IUpdateIdListener*>(source.Get()));

    const std::vector<int> signalledBefore = {5, 12, 13};
    std::vector<int> reloadsAfter;
    for (int tick = 1; tick <= 40; ++tick) {
        if (std::find(signalledBefore.begin(), signalledBefore.end(), tick) != signalledBefore.end()) {
            suffixChange->Set();
            suffixChange->Set();
        }
        running.clock.Advance(ContentSource::TickMilliseconds);
        ASSERT_TRUE(WaitUntil([&] { return directory->polls == tick; })) << "tick " << tick;
        // The tick arms the next one after its work: once the chain has moved on, the
        // next step makes exactly one tick.
        running.OnChain([] {});
        reloadsAfter.push_back(reloads);
    }
    running.StopChain();
    source->Close();

    EXPECT_EQ(directory->Checks(), (std::vector<int>{20, 40}));
    EXPECT_EQ(reloads, 3);
    EXPECT_EQ(reloadsAfter[4], 1);
    EXPECT_EQ(reloadsAfter[5], 1);
    EXPECT_EQ(directory->listenerRemovals, 1);
    EXPECT_EQ(directory->Listener(), nullptr);
}

TEST(ContentSourceTest, ContainerUpdateTextJoinsSignedIdsAndUnsignedUpdateIds)
{
    const struct {
        std::vector<ContainerUpdateRecord> records;
        std::string text;
    } cases[] = {
        {{{5, 7}}, "5,7"},
        {{{5, 7}, {12, 4294967295u}}, "5,7,12,4294967295"},
        {{{-1, 0}}, "-1,0"},
        {{{1099511627776LL, 1}}, "1099511627776,1"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatContainerUpdateIds(c.records.data(), static_cast<ULONG>(c.records.size())), c.text);
    }
}

}
