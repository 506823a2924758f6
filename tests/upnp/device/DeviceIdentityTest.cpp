// The device identity: stored values as they stand, and a missing one made once and
// stored, as the install phase would store it.
#include "upnp/device/DeviceIdentity.h"
#include "common/Settings.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MachineValues.h"
#include "support/ServerUdns.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Groups of 8, 4 and 20 lowercase hex digits, 34 characters with the hyphens, which is not the
// usual five-group UUID form.
const std::regex IdentityForm("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{20}$");

TEST(DeviceIdentityTest, StoredValuesAreUsedAsTheyStand)
{
    folder_test::IsolatedFolders folders;
    ASSERT_TRUE(test_support::SetMachineString(L"UPnPUDN", test_support::OwnUdn));
    EXPECT_EQ(LoadDeviceIdentity(L"UPnPUDN"), WideToUtf8(test_support::OwnUdn));
}

TEST(DeviceIdentityTest, AMissingOrEmptyValueIsMadeOnceAndStored)
{
    folder_test::IsolatedFolders folders;
    // Only the serial number is stored as empty; UPnPUDN is not set in this test, so the loop
    // covers both the missing and the empty case.
    ASSERT_TRUE(test_support::SetMachineString(L"UPnPSerialNum", L""));
    for (const wchar_t* name : {L"UPnPUDN", L"UPnPSerialNum"}) {
        SCOPED_TRACE(WideToUtf8(name));
        const std::string made = LoadDeviceIdentity(name);
        EXPECT_TRUE(std::regex_match(made, IdentityForm)) << made;
        // Reads the setting directly to show that the value was stored, and the next line shows
        // that a second load returns it instead of making another.
        EXPECT_EQ(WideToUtf8(Settings::GetMachineString(name, 80)), made);
        EXPECT_EQ(LoadDeviceIdentity(name), made);
    }
    EXPECT_NE(LoadDeviceIdentity(L"UPnPUDN"), LoadDeviceIdentity(L"UPnPSerialNum"));
}

}
