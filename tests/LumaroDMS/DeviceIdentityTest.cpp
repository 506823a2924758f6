// The device identity: random UDN and serial fallbacks, and the stored values.
#include "DmsTestHelpers.h"
#include "LumaroDMS/DeviceIdentity.h"
#include "common/MakeRandomUdn.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Lowercase hex in groups of 8, 4 and 20 digits, not the usual five-group UUID. The anchors reject
// longer text.
const std::regex IdentityForm("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{20}$");

TEST(DeviceIdentityTest, RandomIdentitiesHaveTheStoredFormAndDiffer)
{
    dms_test::DmsFolders folders;
    const std::string udn = WideToUtf8(MakeRandomUdn());
    const std::string fallback = LoadDeviceIdentity(L"UPnPSerialNum");
    EXPECT_TRUE(std::regex_match(udn, IdentityForm)) << udn;
    EXPECT_TRUE(std::regex_match(fallback, IdentityForm)) << fallback;
    EXPECT_NE(udn, WideToUtf8(MakeRandomUdn()));
    // Nothing is stored under this name here, and a second load gives another value, so a caller
    // that needs one identity must keep the first result.
    EXPECT_NE(fallback, LoadDeviceIdentity(L"UPnPSerialNum"));
}

TEST(DeviceIdentityTest, StoredValuesAreUsedAsTheyStand)
{
    dms_test::DmsFolders folders;
    ASSERT_TRUE(dms_test::SetMachineString(L"UPnPUDN", L"11111111-2222-33333333333333333333"));
    ASSERT_TRUE(dms_test::SetMachineString(L"UPnPSerialNum", L""));
    // Compared for equality because this value has the random form too, so a match against
    // IdentityForm could not tell it from a fallback.
    EXPECT_EQ(LoadDeviceIdentity(L"UPnPUDN"), "11111111-2222-33333333333333333333");
    // Empty counts as missing.
    EXPECT_TRUE(std::regex_match(LoadDeviceIdentity(L"UPnPSerialNum"), IdentityForm));
}

}
