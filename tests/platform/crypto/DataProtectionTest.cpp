/*
 * Seals a short secret with CryptProtectData and opens it again with CryptUnprotectData, checking
 * the returned bytes, the last error and the key files left on disk. The fixture holds the
 * isolated folders in which the user key and the machine key are looked for. Tests first seal
 * something, because sealing is what creates a key, then change the data, the description or the
 * key file and expect a refusal. The account test moves to child processes to drop root.
 */
#include "platform/crypto/DataProtection.h"

#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/LastError.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The zero and the 0xFF byte would expose any step that treated the data as text.
const std::vector<BYTE> kPlain{'s', 'e', 'c', 'r', 'e', 't', 0, 0xFF};

// Keeps the permission bits and drops the file type; a missing file gives 0, which matches neither
// expected mode.
unsigned FileMode(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class DataProtectionTest : public ::testing::Test {
protected:
    std::string UserKey() const { return folders.ConfigFolder() + "UserDataKey.bin"; }
    std::string MachineKey() const { return folders.DataFolder() + "MachineDataKey.bin"; }

    folder_test::IsolatedFolders folders;
};

TEST_F(DataProtectionTest, RoundTripsInBothScopesWithOwnerOnlyUserKey)
{
    for (DWORD scope : {DWORD{0}, CRYPTPROTECT_LOCAL_MACHINE}) {
        std::vector<BYTE> sealed;
        ASSERT_TRUE(CryptProtectData(kPlain, L"Bag", CRYPTPROTECT_UI_FORBIDDEN | scope, sealed)) << scope;
        // 1 scope byte + 24 + 8 bytes of data + 16 = 49 bytes.
        EXPECT_EQ(sealed.size(), 1 + 24 + kPlain.size() + 16);
        std::vector<BYTE> plain;
        // The scope is not passed here, so opening has to take it from the sealed bytes.
        ASSERT_TRUE(CryptUnprotectData(sealed, L"Bag", CRYPTPROTECT_UI_FORBIDDEN, plain)) << scope;
        EXPECT_EQ(plain, kPlain);
    }
    EXPECT_EQ(FileMode(UserKey()), 0600u);
    EXPECT_EQ(FileMode(MachineKey()), 0644u);
}

TEST_F(DataProtectionTest, RefusesWhatItDidNotSealUnderThatDescriptionAndKey)
{
    std::vector<BYTE> sealed;
    ASSERT_TRUE(CryptProtectData(kPlain, L"Bag", CRYPTPROTECT_UI_FORBIDDEN, sealed));
    std::vector<BYTE> tampered = sealed;
    tampered.back() ^= 1;
    std::vector<BYTE> otherScope = sealed;
    otherScope[0] = 1;
    struct Case {
        const char* what;
        std::vector<BYTE> data;
        const wchar_t* description;
        DWORD error;
    };
    // The cut to 30 bytes is below the 1 + 24 + 16 = 41 that even empty data needs.
    const Case cases[] = {
        {"another description", sealed, L"Other", ERROR_INVALID_DATA},
        {"a changed byte", tampered, L"Bag", ERROR_INVALID_DATA},
        {"the machine's scope byte", otherScope, L"Bag", ERROR_INVALID_DATA},
        {"too short to hold a tag", std::vector<BYTE>(sealed.begin(), sealed.begin() + 30), L"Bag", ERROR_INVALID_DATA},
        {"nothing", {}, L"Bag", ERROR_INVALID_DATA},
    };
    // The machine key exists, so the changed scope byte reaches the decryption.
    std::vector<BYTE> unused;
    ASSERT_TRUE(CryptProtectData(kPlain, L"Bag", CRYPTPROTECT_LOCAL_MACHINE, unused));
    for (const Case& c : cases) {
        // Preset so the last check can show that a refused call leaves the output as it was.
        std::vector<BYTE> plain{1, 2};
        EXPECT_FALSE(CryptUnprotectData(c.data, c.description, CRYPTPROTECT_UI_FORBIDDEN, plain)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        EXPECT_EQ(plain, (std::vector<BYTE>{1, 2})) << c.what;
    }
}

TEST_F(DataProtectionTest, AnotherOrMissingUserKeyDoesNotDecrypt)
{
    std::vector<BYTE> sealed;
    ASSERT_TRUE(CryptProtectData(kPlain, L"Bag", CRYPTPROTECT_UI_FORBIDDEN, sealed));
    std::filesystem::remove(UserKey());
    std::vector<BYTE> plain;
    EXPECT_FALSE(CryptUnprotectData(sealed, L"Bag", CRYPTPROTECT_UI_FORBIDDEN, plain));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(UserKey())) << "unprotecting never makes a key";

    std::vector<BYTE> unused;
    // With a new key on disk the error changes from a missing file to invalid data.
    ASSERT_TRUE(CryptProtectData(kPlain, L"Bag", CRYPTPROTECT_UI_FORBIDDEN, unused)) << "makes a new key";
    EXPECT_FALSE(CryptUnprotectData(sealed, L"Bag", CRYPTPROTECT_UI_FORBIDDEN, plain));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_TRUE(plain.empty());
}

TEST_F(DataProtectionTest, OnlyWhoMayWriteTheMachineHiveMakesOrPlantsTheMachineKey)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch a child to another account";
    // A shared data folder that every account may write; the machine hive stays root's.
    ASSERT_EQ(::chmod(folders.DataFolder().c_str(), 0777), 0);
    test_support::WriteBytes(folders.MachineHivePath(), {});
    ASSERT_EQ(::chmod(folders.MachineHivePath().c_str(), 0644), 0);
    const int made = RunChild([] {
        // The group goes first: once the user id is dropped the process may no longer change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 10;
        std::vector<BYTE> sealed;
        if (CryptProtectData(kPlain, L"Bag", CRYPTPROTECT_LOCAL_MACHINE, sealed))
            return 11;
        return GetLastError() == ERROR_ACCESS_DENIED ? ChildOk : 12;
    });
    EXPECT_EQ(made, ChildOk);
    EXPECT_FALSE(std::filesystem::exists(MachineKey()));

    std::vector<BYTE> sealed;
    ASSERT_TRUE(CryptProtectData(kPlain, L"Bag", CRYPTPROTECT_LOCAL_MACHINE, sealed));
    const std::string machineKey = MachineKey();
    const int planted = RunChild([&machineKey] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 10;
        // Deleting needs write permission on the folder, not on the file, so mode 0777 lets this
        // account swap the key.
        std::filesystem::remove(machineKey);
        test_support::WriteBytes(machineKey, std::vector<unsigned char>(32, 7));
        return ChildOk;
    });
    ASSERT_EQ(planted, ChildOk);
    std::vector<BYTE> plain;
    EXPECT_FALSE(CryptUnprotectData(sealed, L"Bag", CRYPTPROTECT_UI_FORBIDDEN, plain));
    // Access denied rather than invalid data: the planted key is rejected for itself, not because
    // decryption with it failed.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CryptProtectData(kPlain, L"Bag", CRYPTPROTECT_LOCAL_MACHINE, sealed));
}

} // namespace
