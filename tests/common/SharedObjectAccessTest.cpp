// Who may open what the programs share: the named objects in /dev/shm and the
// queue's block file are the data group's (mode 0660) when the process belongs to
// it, its owner's only (0600) otherwise, and never another account's.
#include "ProductKeyValues.h"

#include "common/DataGroup.h"
#include "common/KernelObjects.h"
#include "common/SharedMemoryQueue.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/ObjectName.h"
#include "platform/kernel/Wait.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An account and its group that no machine gives anyone: the suites run as root in a
// /dev/shm of their own, where a child may become them.
constexpr uid_t OtherAccount = 65533;
constexpr gid_t OtherAccountGroup = 65533;

struct SharedNames {
    std::wstring mutex;
    std::wstring event;
    std::wstring mapping;
};

SharedNames NamesOf(const std::string& stem)
{
    const std::wstring wide = Utf8ToWide(stem);
    return {wide + L"Mutex", wide + L"Event", wide + L"Mapping"};
}

// Where the object of a name given to the Global functions lives.
std::string ShmPath(const std::wstring& name)
{
    return "/dev/shm" + PosixObjectName(L"Global\\" + name);
}

// The named objects of the queue whose block file is at the path.
std::vector<std::string> QueueObjectPaths(const std::string& blockPath)
{
    return {ShmPath(MakeObjectNameFromPath(L"LumaroSharedMutex", Utf8ToWide(blockPath))),
            ShmPath(MakeObjectNameFromPath(L"LumaroSharedMemoryQueue", Utf8ToWide(blockPath)))};
}

// A member of the group through a supplementary group only (its effective group is
// OtherAccountGroup), or of no group but OtherAccountGroup.
bool JoinGroups(const std::string& membership, gid_t group)
{
    const bool grouped = membership == "member" ? setgroups(1, &group) == 0 : setgroups(0, nullptr) == 0;
    return grouped && setresgid(OtherAccountGroup, OtherAccountGroup, OtherAccountGroup) == 0;
}

// Whether the file's mode is the mode and, unless group is NO_GROUP, its group the group.
bool HasModeAndGroup(const std::string& path, mode_t mode, gid_t group)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && (status.st_mode & 07777) == mode
        && (group == NO_GROUP || status.st_gid == group);
}

// One of each kind of shared object under the names, made with the process's shared
// attributes: a mutex, an event, a memory mapping and the queue on its block file.
struct SharedObjects {
    SharedObjects(const SharedNames& names, const std::string& blockPath)
            : mutex(CreateGlobalMutex(shared.Get(), FALSE, names.mutex)),
              event(CreateGlobalEvent(shared.Get(), TRUE, FALSE, names.event)),
              mapping(
                  CreateGlobalFileMapping(INVALID_HANDLE_VALUE, shared.Get(), PAGE_READWRITE, 0, 4096, names.mapping)),
              queueOpened(queue.Open(Utf8ToWide(blockPath), 5000))
    {}
    bool Made() const { return mutex && event && mapping && queueOpened == S_OK; }

    SecurityAttributes shared;
    UniqueHandle mutex;
    UniqueHandle event;
    UniqueHandle mapping;
    SharedMemoryQueue queue;
    HRESULT queueOpened;
};

// Arguments: "member" or "outsider" (of the group), the group's id, "shared" or
// "private", the stem of the object names and the queue's block file. As root, it
// creates a mutex, an event, a memory mapping and the queue with SecurityAttributes
// and checks that each is the group's (0660) or its owner's only (0600).
const test_support::ChildBody kSharedModes("common-shared-modes", [](const test_support::ChildArguments& arguments) {
    if (arguments.size() != 5)
        return 64;
    const gid_t group = static_cast<gid_t>(std::stoul(arguments[1]));
    if (!JoinGroups(arguments[0], group))
        return 65;
    umask(022);
    const SharedNames names = NamesOf(arguments[3]);
    const std::string& blockPath = arguments[4];
    const SharedObjects objects(names, blockPath);
    if (!objects.Made())
        return 66;
    const bool grouped = arguments[2] == "shared";
    const mode_t mode = grouped ? 0660 : 0600;
    const gid_t expectedGroup = grouped ? group : NO_GROUP;
    std::vector<std::string> paths{ShmPath(names.mutex), ShmPath(names.event), ShmPath(names.mapping), blockPath};
    for (const std::string& path : QueueObjectPaths(blockPath))
        paths.push_back(path);
    for (std::size_t at = 0; at < paths.size(); ++at) {
        if (!HasModeAndGroup(paths[at], mode, expectedGroup))
            return 10 + static_cast<int>(at);
    }
    return ChildOk;
});

// Arguments: "member" or "stranger", the data group's id, the stem of the object
// names and the queue's block file, all made by the test. As OtherAccount, a member
// opens and uses each; a stranger is refused each, and cannot open or shrink their
// files directly either.
const test_support::ChildBody
    kOpenAsAnotherAccount("common-open-as-another-account", [](const test_support::ChildArguments& arguments) {
        if (arguments.size() != 4)
            return 64;
        if (!JoinGroups(arguments[0], static_cast<gid_t>(std::stoul(arguments[1])))
            || setresuid(OtherAccount, OtherAccount, OtherAccount) != 0)
            return 65;
        const SharedNames names = NamesOf(arguments[2]);
        const std::string& blockPath = arguments[3];
        SecurityAttributes shared;
        UniqueHandle mutex(CreateGlobalMutex(shared.Get(), FALSE, names.mutex));
        const DWORD mutexError = GetLastError();
        UniqueHandle event(CreateGlobalEvent(shared.Get(), TRUE, FALSE, names.event));
        const DWORD eventError = GetLastError();
        UniqueHandle mapping(
            CreateGlobalFileMapping(INVALID_HANDLE_VALUE, shared.Get(), PAGE_READWRITE, 0, 4096, names.mapping));
        const DWORD mappingError = GetLastError();
        SharedMemoryQueue queue;
        const HRESULT opened = queue.Open(Utf8ToWide(blockPath), 5000);

        if (arguments[0] == "stranger") {
            if (mutex || mutexError != ERROR_ACCESS_DENIED)
                return 10;
            if (event || eventError != ERROR_ACCESS_DENIED)
                return 11;
            if (mapping || mappingError != ERROR_ACCESS_DENIED)
                return 12;
            if (SUCCEEDED(opened))
                return 13;
            std::vector<std::string> paths{ShmPath(names.mutex), ShmPath(names.event), ShmPath(names.mapping),
                                           blockPath};
            for (const std::string& path : QueueObjectPaths(blockPath))
                paths.push_back(path);
            for (std::size_t at = 0; at < paths.size(); ++at) {
                if (open(paths[at].c_str(), O_RDONLY) >= 0 || errno != EACCES)
                    return 20 + static_cast<int>(at);
                if (truncate(paths[at].c_str(), 0) == 0 || errno != EACCES)
                    return 30 + static_cast<int>(at);
            }
            return ChildOk;
        }
        if (!mutex || mutexError != ERROR_ALREADY_EXISTS || WaitForSingleObject(mutex.Get(), 1000) != WAIT_OBJECT_0
            || !ReleaseMutex(mutex.Get()))
            return 40;
        if (!event || eventError != ERROR_ALREADY_EXISTS || !SetEvent(event.Get()))
            return 41;
        if (!mapping || mappingError != ERROR_ALREADY_EXISTS)
            return 42;
        auto* data = static_cast<char*>(MapViewOfFile(mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (data == nullptr)
            return 43;
        data[0] = 'm';
        UnmapViewOfFile(data);
        if (opened != S_OK)
            return 44;
        queue.Block().paused = 7;
        return ChildOk;
    });

class SharedObjectAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run a child as another account or in other groups";
        // The data group is this process's own effective group, which the machine has.
        const group* own = getgrgid(getegid());
        ASSERT_NE(own, nullptr);
        group_ = own->gr_gid;
        ASSERT_EQ(settings_test::WriteString(HKEY_LOCAL_MACHINE, L"DataGroup", Utf8ToWide(own->gr_name)),
                  ERROR_SUCCESS);
        ASSERT_EQ(FindDataGroup(), std::optional<gid_t>(group_));
    }

    test_support::ChildArguments Arguments(const char* membership) const
    {
        return {membership, std::to_string(group_), stem_, blockPath_};
    }

    test_support::ChildArguments ModeArguments(const char* membership, const char* expectation) const
    {
        return {membership, std::to_string(group_), expectation, stem_, blockPath_};
    }

    folder_test::IsolatedFolders folders_;
    const std::string stem_ = "LumaroTest_Access_" + std::to_string(getpid());
    const std::string blockPath_ = folders_.DataFolder() + "ImportQueue.dat";
    gid_t group_ = 0;
};

TEST_F(SharedObjectAccessTest, AMemberOfTheDataGroupSharesWithItAndAnyOtherProcessWithNobody)
{
    EXPECT_EQ(kSharedModes.Run(ModeArguments("member", "shared")), ChildOk);
    EXPECT_EQ(unlink(blockPath_.c_str()), 0);
    EXPECT_EQ(kSharedModes.Run(ModeArguments("outsider", "private")), ChildOk);
}

TEST_F(SharedObjectAccessTest, WithoutTheGroupOnTheMachineNothingIsShared)
{
    ASSERT_EQ(settings_test::WriteString(HKEY_LOCAL_MACHINE, L"DataGroup", L"lumaro-test-no-such-group"),
              ERROR_SUCCESS);
    ASSERT_FALSE(FindDataGroup());
    // A member of a group that is not the data group shares nothing.
    EXPECT_EQ(kSharedModes.Run(ModeArguments("member", "private")), ChildOk);
}

TEST_F(SharedObjectAccessTest, AnotherAccountIsRefusedEveryKindOfSharedObjectAndAMemberIsNot)
{
    const mode_t oldMask = umask(077);
    const SharedNames names = NamesOf(stem_);
    SharedObjects objects(names, blockPath_);
    umask(oldMask);
    ASSERT_TRUE(objects.Made());
    for (const std::string& path : {ShmPath(names.mutex), ShmPath(names.event), ShmPath(names.mapping), blockPath_})
        EXPECT_TRUE(HasModeAndGroup(path, 0660, group_)) << path;

    EXPECT_EQ(kOpenAsAnotherAccount.Run(Arguments("stranger")), ChildOk);
    EXPECT_EQ(WaitForSingleObject(objects.event.Get(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(objects.queue.Block().paused, 0);

    EXPECT_EQ(kOpenAsAnotherAccount.Run(Arguments("member")), ChildOk);
    EXPECT_EQ(WaitForSingleObject(objects.event.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(objects.queue.Block().paused, 7);
    auto* data = static_cast<char*>(MapViewOfFile(objects.mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 'm');
    UnmapViewOfFile(data);
}

TEST_F(SharedObjectAccessTest, AQueueFileThatEveryAccountMayWriteLosesThatAccessAtItsOwnersNextOpen)
{
    {
        SharedMemoryQueue queue;
        ASSERT_EQ(queue.Open(Utf8ToWide(blockPath_), 5000), S_OK);
    }
    ASSERT_EQ(chmod(blockPath_.c_str(), 0666), 0);
    SharedMemoryQueue queue;
    ASSERT_EQ(queue.Open(Utf8ToWide(blockPath_), 5000), S_OK);
    EXPECT_TRUE(HasModeAndGroup(blockPath_, 0660, group_));
}

}
