/*
 * Checks how EventReceiverList treats repeated entries, and changes made by a receiver while it is
 * being called. Raise sends an update id through either of the list's two calling ways, and
 * recording receivers tell afterwards what reached them. The tests compare those records with the
 * expected rounds.
 */
#include "upnp/gena/EventReceiverList.h"
#include "EventRecorders.h"

#include <gtest/gtest.h>

namespace {

using gena_test::RecordingEventReceiver;

// Calls SystemUpdateID with the id on every receiver, one way or the other.
void Raise(EventReceiverList& list, ULONG id, bool holdingLock)
{
    const auto call = [id](IContentDirectoryEvents& receiver) { receiver.SystemUpdateID(nullptr, id); };
    if (holdingLock)
        list.CallHoldingLock(call);
    else
        list.CallOnCopy(call);
}

TEST(EventReceiverListTest, RemovalTakesOneEntryOfTheSameObject)
{
    EventReceiverList list;
    ComPtr<RecordingEventReceiver> twice = MakeComObject<RecordingEventReceiver>();
    ComPtr<RecordingEventReceiver> once = MakeComObject<RecordingEventReceiver>();
    list.Add(twice.Get());
    list.Add(once.Get());
    list.Add(twice.Get());
    // Added twice and removed once, the object keeps one entry, so the raise below reaches it
    // exactly once.
    EXPECT_EQ(list.Remove(twice.Get()), S_OK);
    Raise(list, 1, true);
    EXPECT_EQ(twice->Take(), std::vector<std::wstring>{L"system 1"});
    EXPECT_EQ(once->Take(), std::vector<std::wstring>{L"system 1"});
    EXPECT_EQ(list.Remove(once.Get()), S_OK);
    EXPECT_EQ(list.Remove(once.Get()), S_FALSE);
}

// A receiver that, when called, removes itself from the list (or adds another).
class ChangingReceiver final : public ComObject<IContentDirectoryEvents> {
public:
    // Keeps a reference and a raw pointer, so the list and the added receiver must outlive this
    // object.
    ChangingReceiver(EventReceiverList& list, IContentDirectoryEvents* added) : list_(list), added_(added) {}
    HRESULT SystemUpdateID(IContentDirectoryClient*, ULONG) override
    {
        ++calls;
        // Changes the list from inside its own call, on the same thread. While the lock is held,
        // this needs a lock that can be entered again.
        return added_ ? list_.Add(added_) : list_.Remove(this);
    }
    HRESULT ContainerUpdateIDs(IContentDirectoryClient*, const ContainerUpdatePair*, ULONG) override { return S_OK; }
    HRESULT TransferIDs(IContentDirectoryClient*, const ULONG*, ULONG) override { return S_OK; }

    int calls = 0;

private:
    EventReceiverList& list_;
    IContentDirectoryEvents* added_;
};

TEST(EventReceiverListTest, ReceiversMayChangeTheListWhileTheyAreCalled)
{
    for (const bool holdingLock : {true, false}) {
        SCOPED_TRACE(holdingLock ? "holding the lock" : "on a copy");
        EventReceiverList list;
        ComPtr<RecordingEventReceiver> later = MakeComObject<RecordingEventReceiver>();
        ComPtr<ChangingReceiver> leaving = MakeComObject<ChangingReceiver>(list, nullptr);
        ComPtr<ChangingReceiver> adding = MakeComObject<ChangingReceiver>(list, later.Get());
        list.Add(leaving.Get());
        list.Add(adding.Get());
        Raise(list, 2, holdingLock);
        Raise(list, 3, holdingLock);
        EXPECT_EQ(leaving->calls, 1);
        // Called in both rounds, it adds the later receiver twice. The entry added during round 3
        // is not called in that round, so one "system 3" is recorded.
        EXPECT_EQ(adding->calls, 2);
        // Added during the first round, called from the second on.
        EXPECT_EQ(later->Take(), std::vector<std::wstring>{L"system 3"});
        // Empties the list while the receivers, declared after it and so destroyed first, are
        // still held here.
        list.Clear();
    }
}

} // namespace
