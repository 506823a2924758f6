/*
 * Checks that list notifications are passed on to each advised sink. Recording sinks write into
 * one shared log, so its order shows both which sinks were told and in what sequence. Advise and
 * Unadvise answer with the number of entries after the call, which the tests use to follow the
 * list.
 */
#include "Lumaro/library/collections/ListSinkBroadcaster.h"

#include "platform/com/ComObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives the sink a second interface pointer, with an address of its own, for the same COM object.
struct ISecondFace : IUnknown {
    static constexpr GUID Iid = MakeGuid("0D6E54A2-5B4B-4C7E-9B0A-1F3A9C2E7D11");
};

// Records every call as "<name>:<operation><index>" in a shared log.
class RecordingSink : public ComObject<IItemData, ISecondFace> {
public:
    RecordingSink(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

    HRESULT ItemRemoved(LONG index) override { return Record("removed", index); }
    HRESULT ItemInserted(LONG index) override { return Record("inserted", index); }
    HRESULT ItemChanged(LONG index) override { return Record("changed", index); }
    HRESULT ItemMovedUp(LONG index) override { return Record("up", index); }
    HRESULT ItemMovedDown(LONG index) override { return Record("down", index); }

private:
    HRESULT Record(const char* operation, LONG index)
    {
        log_.push_back(name_ + ":" + operation + std::to_string(index));
        return S_OK;
    }

    std::string name_;
    // Shared by the sinks of one test and not owned: the log has to outlive them.
    std::vector<std::string>& log_;
};

TEST(ListSinkBroadcasterTest, EveryOperationReachesEverySinkInAdviseOrder)
{
    std::vector<std::string> log;
    auto first = MakeComObject<RecordingSink>("a", log);
    auto second = MakeComObject<RecordingSink>("b", log);
    ListSinkBroadcaster broadcaster;
    EXPECT_EQ(broadcaster.Advise(first.Get()), 1u);
    // A null sink is not added and the answer is the unchanged count.
    EXPECT_EQ(broadcaster.Advise(nullptr), 1u);
    EXPECT_EQ(broadcaster.Advise(second.Get()), 2u);

    broadcaster.ItemRemoved(1);
    broadcaster.ItemInserted(2);
    broadcaster.ItemChanged(3);
    broadcaster.ItemMovedUp(4);
    broadcaster.ItemMovedDown(5);

    EXPECT_EQ(log,
              (std::vector<std::string>{"a:removed1", "b:removed1", "a:inserted2", "b:inserted2", "a:changed3",
                                        "b:changed3", "a:up4", "b:up4", "a:down5", "b:down5"}));
}

TEST(ListSinkBroadcasterTest, UnadviseMatchesTheObjectThroughAnyOfItsInterfaces)
{
    std::vector<std::string> log;
    auto first = MakeComObject<RecordingSink>("a", log);
    auto second = MakeComObject<RecordingSink>("b", log);
    auto stranger = MakeComObject<RecordingSink>("c", log);
    ListSinkBroadcaster broadcaster;
    broadcaster.Advise(first.Get());
    broadcaster.Advise(second.Get());
    // Advising twice makes two entries: the list is now a, b, a.
    broadcaster.Advise(first.Get());

    // Neither an object that was not advised nor null takes anything off.
    EXPECT_EQ(broadcaster.Unadvise(static_cast<IItemData*>(stranger.Get())), 3u);
    EXPECT_EQ(broadcaster.Unadvise(nullptr), 3u);
    // One call removes one entry, the earliest of that object: a, b, a becomes b, a, as the order
    // in the log shows.
    EXPECT_EQ(broadcaster.Unadvise(static_cast<ISecondFace*>(first.Get())), 2u);
    broadcaster.ItemChanged(0);
    EXPECT_EQ(log, (std::vector<std::string>{"b:changed0", "a:changed0"}));

    EXPECT_EQ(broadcaster.Unadvise(static_cast<IItemData*>(first.Get())), 1u);
    EXPECT_EQ(broadcaster.Unadvise(static_cast<IItemData*>(second.Get())), 0u);
}

// A sink that unadvises itself while being told keeps the others' notification whole.
class SelfRemovingSink : public ComObject<IItemData> {
public:
    explicit SelfRemovingSink(ListSinkBroadcaster& broadcaster) : broadcaster_(broadcaster) {}

    HRESULT ItemRemoved(LONG) override { return S_OK; }
    HRESULT ItemInserted(LONG) override
    {
        // Changes the broadcaster's list while the broadcaster is still going through it.
        broadcaster_.Unadvise(this);
        return S_OK;
    }
    HRESULT ItemChanged(LONG) override { return S_OK; }
    HRESULT ItemMovedUp(LONG) override { return S_OK; }
    HRESULT ItemMovedDown(LONG) override { return S_OK; }

private:
    ListSinkBroadcaster& broadcaster_;
};

TEST(ListSinkBroadcasterTest, ASinkMayUnadviseDuringANotification)
{
    std::vector<std::string> log;
    ListSinkBroadcaster broadcaster;
    auto leaving = MakeComObject<SelfRemovingSink>(broadcaster);
    auto staying = MakeComObject<RecordingSink>("b", log);
    broadcaster.Advise(leaving.Get());
    broadcaster.Advise(staying.Get());
    // From here on the test holds no reference, so the sink's own Unadvise may drop the last one
    // the list had.
    leaving.Reset();

    broadcaster.ItemInserted(7);
    // The leaving sink stood at index 0 and the staying one at 1. Its removal moves the staying
    // sink to 0, so a plain index loop over the live list would go on at 1 and pass it by.
    EXPECT_EQ(log, (std::vector<std::string>{"b:inserted7"}));
    EXPECT_EQ(broadcaster.Count(), 1u);
}

}
