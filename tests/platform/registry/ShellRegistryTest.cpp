/*
 * Checks the shell calls that treat the user and machine hives as one layered store. Values are
 * planted in a chosen hive through the plain registry calls, then read through the layered lookup,
 * with or without the user hive. A second test writes through the shell call itself and uses the
 * same lookup to see which hives changed.
 */
#include "platform/registry/ShellRegistry.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryTestHelpers.h"

#include <gtest/gtest.h>

namespace {

using registry_test::ProductKey;

class ShellRegistryTest : public testing::Test {
protected:
    // Creating a key that exists just opens it, so repeated calls add values to one key. A failed
    // assertion leaves this helper only, and the calling test goes on.
    void Set(HKEY root, const wchar_t* name, DWORD value)
    {
        RegistryKey key;
        ASSERT_EQ(RegCreateKeyExW(root, ProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(registry_test::SetDword(key.Get(), name, value), ERROR_SUCCESS);
    }

    // Offers room for one DWORD and passes no default, so a missing or longer value comes back as
    // an error code.
    LONG Get(const wchar_t* name, BOOL machineOnly, DWORD* value)
    {
        DWORD type = REG_NONE;
        DWORD size = sizeof(*value);
        return SHRegGetUSValueW(ProductKey, name, &type, value, &size, machineOnly, nullptr, 0);
    }

    folder_test::IsolatedFolders folders;
};

TEST_F(ShellRegistryTest, UserValuesWinUnlessTheUserHiveIsIgnored)
{
    Set(HKEY_CURRENT_USER, L"Both", 1);
    Set(HKEY_LOCAL_MACHINE, L"Both", 2);
    Set(HKEY_LOCAL_MACHINE, L"MachineOnly", 3);
    Set(HKEY_CURRENT_USER, L"UserOnly", 4);

    struct Case {
        const wchar_t* name;
        BOOL machineOnly;
        LONG result;
        DWORD value;
    };
    // The failing rows expect 0, the value set before each read, so a failed lookup must not write
    // a result.
    const Case cases[] = {
        {L"Both", FALSE, ERROR_SUCCESS, 1},           {L"Both", TRUE, ERROR_SUCCESS, 2},
        {L"MachineOnly", FALSE, ERROR_SUCCESS, 3},    {L"UserOnly", FALSE, ERROR_SUCCESS, 4},
        {L"UserOnly", TRUE, ERROR_FILE_NOT_FOUND, 0}, {L"Nowhere", FALSE, ERROR_FILE_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        DWORD value = 0;
        EXPECT_EQ(Get(c.name, c.machineOnly, &value), c.result) << testing::PrintToString(c.name) << c.machineOnly;
        EXPECT_EQ(value, c.value) << testing::PrintToString(c.name) << c.machineOnly;
    }

    // A user value that does not fit still hides the machine's.
    RegistryKey user;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ProductKey, 0, KEY_ALL_ACCESS, user.Put()), ERROR_SUCCESS);
    // Nine characters and a terminator exceed the four bytes Get offers. The read must fail
    // instead of falling back to the machine's 2. This follows the table because it overwrites
    // "Both".
    ASSERT_EQ(registry_test::SetString(user.Get(), L"Both", L"long text"), ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(Get(L"Both", FALSE, &value), ERROR_MORE_DATA);

    const DWORD fallback = 99;
    DWORD size = sizeof(value);
    // With a default supplied, a name found in neither hive succeeds and yields the default, 99.
    EXPECT_EQ(SHRegGetUSValueW(ProductKey, L"Nowhere", nullptr, &value, &size, FALSE, &fallback, sizeof(fallback)),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 99u);
}

// Each name is written with 1 and then 2. The forced flag overwrites, leaving 2; the plain flags
// write only where the value is absent, so the second call succeeds but leaves 1.
TEST_F(ShellRegistryTest, SetWritesTheHivesItsFlagsName)
{
    const DWORD one = 1;
    const DWORD two = 2;
    ASSERT_EQ(SHRegSetUSValueW(ProductKey, L"Forced", REG_DWORD, &one, sizeof(one), SHREGSET_FORCE_HKCU),
              ERROR_SUCCESS);
    ASSERT_EQ(SHRegSetUSValueW(ProductKey, L"Forced", REG_DWORD, &two, sizeof(two), SHREGSET_FORCE_HKCU),
              ERROR_SUCCESS);
    ASSERT_EQ(SHRegSetUSValueW(ProductKey, L"Soft", REG_DWORD, &one, sizeof(one), SHREGSET_HKCU | SHREGSET_HKLM),
              ERROR_SUCCESS);
    ASSERT_EQ(SHRegSetUSValueW(ProductKey, L"Soft", REG_DWORD, &two, sizeof(two), SHREGSET_HKCU | SHREGSET_HKLM),
              ERROR_SUCCESS);

    DWORD value = 0;
    EXPECT_EQ(Get(L"Forced", FALSE, &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    // The forced write named the user hive only, so the machine hive has no such value.
    EXPECT_EQ(Get(L"Forced", TRUE, &value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(L"Soft", FALSE, &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    // Ignoring the user hive shows that the machine hive got its own copy of the first write.
    EXPECT_EQ(Get(L"Soft", TRUE, &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
}

}
