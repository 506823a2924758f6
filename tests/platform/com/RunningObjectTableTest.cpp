/*
 * Checks a table that maps a class id to live objects, where registering gives back a cookie and
 * revoking takes that cookie. The probe's constructor and destructor move one shared counter,
 * which shows whether an entry holds a reference. The first test needs its order: lookups and
 * revocations run from the newest entry back to the oldest, and each looked-up reference is
 * dropped before the counter is read.
 */
#include "platform/com/RunningObjectTable.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <gtest/gtest.h>

namespace {

constexpr CLSID RunningClass = MakeGuid("3D8E51C2-7A40-4B9F-9C16-0E5B7A2D4F81");

// Counts the objects still alive, so the test sees whether the table keeps one.
struct IRunningProbe : IUnknown {
    static constexpr GUID Iid = MakeGuid("3D8E51C2-7A40-4B9F-9C16-0E5B7A2D4F82");
};

int aliveProbes = 0;

class RunningProbe : public ComObject<IRunningProbe> {
public:
    RunningProbe() { ++aliveProbes; }
    ~RunningProbe() override { --aliveProbes; }
};

TEST(RunningObjectTableTest, AnEntryKeepsItsObjectUntilRevoked)
{
    DWORD first = 0;
    DWORD second = 0;
    // Owns nothing: it is kept only to compare addresses, and the pointer stays good because the
    // table's entry holds the object.
    IUnknown* firstObject = nullptr;
    {
        ComPtr<RunningProbe> probe = MakeComObject<RunningProbe>();
        firstObject = probe.Get();
        ASSERT_EQ(RegisterRunningObject(RunningClass, probe.Get(), ROTFLAGS_REGISTRATIONKEEPSALIVE, &first), S_OK);
    }
    EXPECT_EQ(aliveProbes, 1);
    ComPtr<RunningProbe> later = MakeComObject<RunningProbe>();
    ASSERT_EQ(RegisterRunningObject(RunningClass, later.Get(), ROTFLAGS_REGISTRATIONKEEPSALIVE, &second), S_OK);
    EXPECT_NE(first, second);

    ComPtr<IUnknown> found;
    ASSERT_EQ(GetRunningObject(RunningClass, found.GetAddressOf()), S_OK);
    // Both entries share one class id, and the later registration answers the lookup. Once it is
    // revoked the earlier one answers again.
    EXPECT_EQ(found.Get(), static_cast<IUnknown*>(later.Get()));
    ASSERT_EQ(RevokeRunningObject(second), S_OK);
    found.Reset();
    ASSERT_EQ(GetRunningObject(RunningClass, found.GetAddressOf()), S_OK);
    EXPECT_EQ(found.Get(), firstObject);
    found.Reset();

    ASSERT_EQ(RevokeRunningObject(first), S_OK);
    // The one left is `later`, held by its own pointer. Had `found` not been reset above, the
    // first probe would still live and the count would be 2.
    EXPECT_EQ(aliveProbes, 1);
    EXPECT_EQ(GetRunningObject(RunningClass, found.GetAddressOf()), MK_E_UNAVAILABLE);
    EXPECT_EQ(RevokeRunningObject(first), E_INVALIDARG);
}

TEST(RunningObjectTableTest, OnlyTheKeepAliveRegistrationIsTaken)
{
    ComPtr<RunningProbe> probe = MakeComObject<RunningProbe>();
    // Starts at a non-zero value so that the zero checked below must have been written by the
    // refused call.
    DWORD cookie = 7;
    EXPECT_EQ(RegisterRunningObject(RunningClass, probe.Get(), 0, &cookie), E_INVALIDARG);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(RegisterRunningObject(RunningClass, nullptr, ROTFLAGS_REGISTRATIONKEEPSALIVE, &cookie), E_POINTER);
}

}
