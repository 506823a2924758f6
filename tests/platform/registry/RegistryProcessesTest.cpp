#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryTestHelpers.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using registry_test::ReadValue;
using registry_test::SetDword;

using registry_test::ProductKey;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

unsigned FileMode(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class RegistryProcessesTest : public testing::Test {
protected:
    folder_test::IsolatedFolders folders;
};

TEST_F(RegistryProcessesTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // Both writers open the key first and start writing together on one signal.
    constexpr int valuesPerProcess = 150;
    SignalPipe go;
    pid_t writers[2];
    for (int writer = 0; writer < 2; ++writer) {
        writers[writer] = StartChild([writer, &go] {
            RegistryKey key;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, ProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                                nullptr)
                != ERROR_SUCCESS)
                return 2;
            if (!go.Await())
                return 4;
            for (int i = 0; i < valuesPerProcess; ++i) {
                std::wstring name = L"W" + std::to_wstring(writer) + L"-" + std::to_wstring(i);
                if (SetDword(key.Get(), name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS)
                    return 3;
            }
            return 0;
        });
        ASSERT_GE(writers[writer], 0);
    }
    go.Signal(2);
    for (pid_t writer : writers)
        EXPECT_EQ(WaitChild(writer), 0);

    RegistryKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ProductKey, 0, KEY_READ, key.Put()), ERROR_SUCCESS);
    int count = 0;
    wchar_t name[32];
    DWORD length = 32;
    while (RegEnumValueW(key.Get(), count, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        ++count;
        length = 32;
    }
    EXPECT_EQ(count, 2 * valuesPerProcess);
    for (int writer = 0; writer < 2; ++writer) {
        DWORD value = 0;
        DWORD size = sizeof(value);
        std::wstring last = L"W" + std::to_wstring(writer) + L"-" + std::to_wstring(valuesPerProcess - 1);
        EXPECT_EQ(RegQueryValueExW(key.Get(), last.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(value, static_cast<DWORD>(valuesPerProcess - 1));
    }
}

TEST_F(RegistryProcessesTest, AFileThatIsNotADatabaseIsReportedAndLeftAlone)
{
    const std::string garbage(2048, 'x');
    {
        std::ofstream file(folders.UserHivePath(), std::ios::binary);
        file << garbage;
    }
    RegistryKey key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ProductKey, 0, KEY_READ, key.Put()), ERROR_BADDB);
    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, L"Value", nullptr, nullptr, nullptr, nullptr), ERROR_BADDB);
    wchar_t name[32];
    DWORD length = 32;
    EXPECT_EQ(RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_BADDB);
    EXPECT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, ProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr),
        ERROR_BADDB);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, L"Value", 1), ERROR_BADDB);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software"), ERROR_BADDB);

    EXPECT_EQ(ReadFile(folders.UserHivePath()), garbage);
    EXPECT_FALSE(std::filesystem::exists(folders.UserHivePath() + "-journal"));
}

TEST_F(RegistryProcessesTest, HivesGetTheirModesWhateverTheUmask)
{
    mode_t old = ::umask(077);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, L"Value", 1), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, L"Value", 1), ERROR_SUCCESS);
    ::umask(old);
    EXPECT_EQ(FileMode(folders.UserHivePath()), 0600u);
    EXPECT_EQ(FileMode(folders.MachineHivePath()), 0644u);
}

TEST_F(RegistryProcessesTest, AnotherAccountReadsTheMachineHiveButCannotWriteIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch a child to another account";
    {
        RegistryKey key;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key.Get(), L"UPnPBasePort", 4711), ERROR_SUCCESS);
    }
    int result = RunChild([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 10;
        RegistryKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, KEY_ALL_ACCESS, key.Put()) != ERROR_SUCCESS)
            return 11;
        DWORD type = 0;
        std::vector<BYTE> data;
        if (ReadValue(key.Get(), L"UPnPBasePort", &type, &data) != ERROR_SUCCESS || type != REG_DWORD
            || data != std::vector<BYTE>{0x67, 0x12, 0, 0})
            return 12;
        if (SetDword(key.Get(), L"UPnPBasePort", 1) != ERROR_ACCESS_DENIED)
            return 13;
        RegistryKey created;
        if (RegCreateKeyExW(key.Get(), L"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, created.Put(), nullptr)
            != ERROR_ACCESS_DENIED)
            return 14;
        if (RegDeleteValueW(key.Get(), L"UPnPBasePort") != ERROR_ACCESS_DENIED)
            return 15;
        return 0;
    });
    EXPECT_EQ(result, 0);
    DWORD value = 0;
    DWORD size = sizeof(value);
    RegistryKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, KEY_READ, key.Put()), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"UPnPBasePort", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 4711u);
}

}
