#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/TestProcesses.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

namespace {

constexpr uid_t Nobody = 65534;

class AccountAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to switch a child to another account";
        oldMask_ = umask(077);
    }

    void TearDown() override
    {
        if (geteuid() == 0)
            umask(oldMask_);
    }

    // Runs body as uid and gid 65534.
    static int AsNobody(const std::function<int()>& body)
    {
        return WaitChild(StartChild([&] {
            if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
                return ChildFailed;
            return body();
        }));
    }

    mode_t oldMask_ = 0;
};

TEST_F(AccountAccessTest, EveryAccountOpensObjectsMadeForEveryAccount)
{
    SECURITY_DESCRIPTOR descriptor{EVERY_ACCOUNT_FILE_MODE};
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    const std::wstring mutexName = L"Global\\" + UniqueObjectName(L"AccessMutex");
    const std::wstring eventName = L"Global\\" + UniqueObjectName(L"AccessEvent");
    const std::wstring mappingName = L"Global\\" + UniqueObjectName(L"AccessMapping");
    UniqueHandle mutex(CreateMutexW(&attributes, FALSE, mutexName.c_str()));
    UniqueHandle event(CreateEventW(&attributes, TRUE, FALSE, eventName.c_str()));
    UniqueHandle mapping(
        CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 4096, mappingName.c_str()));
    ASSERT_TRUE(mutex && event && mapping);

    const int child = AsNobody([&] {
        HANDLE ownMutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
        if (ownMutex == nullptr || GetLastError() != ERROR_ALREADY_EXISTS)
            return 10;
        if (WaitForSingleObject(ownMutex, 1000) != WAIT_OBJECT_0 || !ReleaseMutex(ownMutex))
            return 11;
        HANDLE ownEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str());
        if (ownEvent == nullptr || !SetEvent(ownEvent))
            return 12;
        HANDLE ownMapping =
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, mappingName.c_str());
        if (ownMapping == nullptr || GetLastError() != ERROR_ALREADY_EXISTS)
            return 13;
        auto* data = static_cast<char*>(MapViewOfFile(ownMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (data == nullptr)
            return 14;
        std::strcpy(data, "nobody was here");
        return ChildOk;
    });
    EXPECT_EQ(child, ChildOk);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
    auto* data = static_cast<char*>(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data, "nobody was here");
    UnmapViewOfFile(data);
}

TEST_F(AccountAccessTest, ObjectsWithoutAttributesBelongToTheirOwner)
{
    const std::wstring name = L"Global\\" + UniqueObjectName(L"PrivateMutex");
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    ASSERT_TRUE(mutex);
    const int child = AsNobody([&] {
        return CreateMutexW(nullptr, FALSE, name.c_str()) == nullptr && GetLastError() == ERROR_ACCESS_DENIED
            ? ChildOk
            : ChildFailed;
    });
    EXPECT_EQ(child, ChildOk);
}

}
