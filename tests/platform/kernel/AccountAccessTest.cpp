/*
 * Checks which accounts may use named mutexes, events and memory mappings. The tests create
 * objects as root and start child processes that turn into another account, inside or outside a
 * sharing group, and then try the objects or make some in advance. A child reports through its
 * exit code, where each failed step has its own number. Results are also checked from outside,
 * through the mode and group of the files under /dev/shm. Without root the tests are skipped.
 */
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/TestProcesses.h"
#include "platform/kernel/Wait.h"
#include "support/ChildBody.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An account and two groups that no machine gives anyone: the suites run as root in
// a /dev/shm of their own, where a child may become them.
constexpr uid_t OtherAccount = 65533;
constexpr gid_t OtherAccountGroup = 65533;
// Different from the other account's main group, so a child belongs to it only through its
// supplementary groups.
constexpr gid_t SharingGroup = 65531;

// Test names are ASCII.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// On Linux a POSIX shared-memory object is a file in /dev/shm. The object name already begins with
// a slash, so the two are simply joined, and the result works with stat, open and truncate.
std::string ShmPath(const std::wstring& kernelName)
{
    return "/dev/shm" + PosixObjectName(kernelName);
}

// Becomes OtherAccount, a member of the sharing group when member is "member".
bool BecomeOtherAccount(const std::string& member)
{
    // The order matters: groups first, the user last, because a process that has given up root may
    // no longer change its groups. Setting the real, effective and saved ids together leaves no
    // way back. A stranger's list is emptied, so no group of root's stays with it.
    const gid_t groups[] = {SharingGroup};
    const bool grouped = member == "member" ? setgroups(1, groups) == 0 : setgroups(0, nullptr) == 0;
    return grouped && setresgid(OtherAccountGroup, OtherAccountGroup, OtherAccountGroup) == 0
        && setresuid(OtherAccount, OtherAccount, OtherAccount) == 0;
}

// Arguments: "member" (of the sharing group) or "stranger", "opens" or "refused",
// then the kernel names of a mutex, an event and a memory mapping. The child opens
// and uses each, or is refused each and cannot open or shrink their shared memory
// directly either.
const test_support::ChildBody
    kOpenAsAnotherAccount("kernel-open-as-another-account", [](const test_support::ChildArguments& arguments) {
        // 64 stands for a child that could not be set up, apart from the numbers of the checks
        // below.
        if (arguments.size() != 5 || !BecomeOtherAccount(arguments[0]))
            return 64;
        const std::wstring mutexName = Widen(arguments[2]);
        const std::wstring eventName = Widen(arguments[3]);
        const std::wstring mappingName = Widen(arguments[4]);
        if (arguments[1] == "refused") {
            // The error is checked as well as the null handle: a failure for another reason, such
            // as a missing event, must not pass as a refusal.
            if (CreateMutexW(nullptr, FALSE, mutexName.c_str()) != nullptr || GetLastError() != ERROR_ACCESS_DENIED)
                return 10;
            if (OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str()) != nullptr
                || GetLastError() != ERROR_ACCESS_DENIED)
                return 11;
            if (CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, mappingName.c_str())
                    != nullptr
                || GetLastError() != ERROR_ACCESS_DENIED)
                return 12;
            // Goes around the kernel functions to the files themselves. EACCES shows that the file
            // is there and closed to this account; a wrong path would give ENOENT and fail the
            // check.
            for (const std::wstring* name : {&mutexName, &eventName, &mappingName}) {
                const std::string path = ShmPath(*name);
                if (open(path.c_str(), O_RDONLY) >= 0 || errno != EACCES)
                    return 13;
                // Shrinking needs write permission. If it worked, the processes that have the
                // memory mapped would crash on touching the pages cut off.
                if (truncate(path.c_str(), 0) == 0 || errno != EACCES)
                    return 14;
            }
            return ChildOk;
        }
        HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
        // ERROR_ALREADY_EXISTS tells an opened object from a new one; without it, a child that
        // quietly made a mutex of its own would pass.
        if (mutex == nullptr || GetLastError() != ERROR_ALREADY_EXISTS)
            return 20;
        // Takes and releases the mutex, so the child is shown to be able to use its shared state,
        // and leaves it free.
        if (WaitForSingleObject(mutex, 1000) != WAIT_OBJECT_0 || !ReleaseMutex(mutex))
            return 21;
        HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str());
        // The parent looks for this signal once the child has ended.
        if (event == nullptr || !SetEvent(event))
            return 22;
        HANDLE mapping =
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, mappingName.c_str());
        if (mapping == nullptr || GetLastError() != ERROR_ALREADY_EXISTS)
            return 23;
        // A size of 0 maps the whole object.
        auto* data = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (data == nullptr)
            return 24;
        // The 18 bytes, with the closing zero, fit easily in the 4096 of the mapping. The parent
        // reads them back through its own view.
        std::strcpy(data, "a member was here");
        return ChildOk;
    });

// Arguments: the POSIX name, the mode in octal, and "member" or "stranger". Leaves an
// empty shared-memory object of OtherAccount's behind, of the sharing group for a
// member: what a neighbour makes before Lumaro starts.
const test_support::ChildBody kMakeObjectAsAnotherAccount(
    "kernel-make-object-as-another-account", [](const test_support::ChildArguments& arguments) {
        if (arguments.size() != 3 || !BecomeOtherAccount(arguments[2]))
            return 64;
        // O_EXCL makes this fail if the object is already there, so success means that the other
        // account owns it.
        const int descriptor = shm_open(arguments[0].c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (descriptor < 0)
            return 10;
        // An owner may hand a file to a group it belongs to; -1 leaves the owner as it is.
        if (arguments[2] == "member" && fchown(descriptor, static_cast<uid_t>(-1), SharingGroup) != 0)
            return 11;
        // The mode given to shm_open is cut by the umask, while fchmod sets it exactly. The text
        // is read in base 8, so "0660" gives read and write for owner and group.
        if (fchmod(descriptor, static_cast<mode_t>(std::stoul(arguments[1], nullptr, 8))) != 0)
            return 12;
        close(descriptor);
        return ChildOk;
    });

// Skips without root, and gives each test a strict umask and object names of its own.
class AccountAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run a child as another account";
        // This mask takes group and other bits from newly created files: 0660 becomes 0600. A test
        // that then finds 0660 knows that the mode was set on purpose and not left to the umask.
        oldMask_ = umask(077);
    }

    void TearDown() override
    {
        // TearDown runs for skipped tests too. Without this check it would set the umask to 0, as
        // no old one was saved.
        if (geteuid() == 0)
            umask(oldMask_);
    }

    // Gives the permission bits without the file type. A missing file gives 0, which no test
    // expects, so it shows up as a failed comparison.
    static mode_t ModeOf(const std::wstring& kernelName, gid_t* group = nullptr)
    {
        struct stat status {};
        if (stat(ShmPath(kernelName).c_str(), &status) != 0)
            return 0;
        if (group != nullptr)
            *group = status.st_gid;
        return status.st_mode & 07777;
    }

    // The order has to match what the child reads: membership, expectation, mutex, event, mapping.
    test_support::ChildArguments Arguments(const char* membership, const char* expectation) const
    {
        return {membership, expectation, Narrow(mutexName_), Narrow(eventName_), Narrow(mappingName_)};
    }

    const std::wstring mutexName_ = L"Global\\" + UniqueObjectName(L"AccessMutex");
    const std::wstring eventName_ = L"Global\\" + UniqueObjectName(L"AccessEvent");
    const std::wstring mappingName_ = L"Global\\" + UniqueObjectName(L"AccessMapping");
    mode_t oldMask_ = 0;
};

TEST_F(AccountAccessTest, ObjectsSharedWithAGroupOpenToItsMembersOnly)
{
    // The descriptor holds a file mode and a group here, and the attributes point to it, so it
    // must outlive the calls that create the objects.
    SECURITY_DESCRIPTOR descriptor{GROUP_SHARED_FILE_MODE, SharingGroup};
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    UniqueHandle mutex(CreateMutexW(&attributes, FALSE, mutexName_.c_str()));
    UniqueHandle event(CreateEventW(&attributes, TRUE, FALSE, eventName_.c_str()));
    UniqueHandle mapping(
        CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 4096, mappingName_.c_str()));
    ASSERT_TRUE(mutex && event && mapping);
    for (const std::wstring* name : {&mutexName_, &eventName_, &mappingName_}) {
        gid_t group = 0;
        EXPECT_EQ(ModeOf(*name, &group), 0660u) << Narrow(*name);
        EXPECT_EQ(group, SharingGroup) << Narrow(*name);
    }

    // The stranger runs first, while the event is still unset: the timeout after it shows that the
    // refused child did not signal.
    EXPECT_EQ(kOpenAsAnotherAccount.Run(Arguments("stranger", "refused")), ChildOk);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);

    EXPECT_EQ(kOpenAsAnotherAccount.Run(Arguments("member", "opens")), ChildOk);
    // The member's SetEvent has reached the parent's handle, so a wait of no length succeeds.
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
    // A view through the parent's own handle shows the child's text, which proves that both had
    // the same memory and not two mappings of one name.
    auto* data = static_cast<char*>(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data, "a member was here");
    UnmapViewOfFile(data);
}

// The descriptor asks for 0666, and the bits for others are dropped: the object ends up as 0660.
TEST_F(AccountAccessTest, ModesForOtherAccountsAreNeverGiven)
{
    SECURITY_DESCRIPTOR descriptor{0666, SharingGroup};
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    UniqueHandle mutex(CreateMutexW(&attributes, FALSE, mutexName_.c_str()));
    ASSERT_TRUE(mutex);
    EXPECT_EQ(ModeOf(mutexName_), 0660u);
}

TEST_F(AccountAccessTest, ObjectsWithoutAttributesBelongToTheirOwner)
{
    // Null attributes name no group to share with, so the three objects are expected to be 0600.
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, mutexName_.c_str()));
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, eventName_.c_str()));
    UniqueHandle mapping(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, mappingName_.c_str()));
    ASSERT_TRUE(mutex && event && mapping);
    for (const std::wstring* name : {&mutexName_, &eventName_, &mappingName_})
        EXPECT_EQ(ModeOf(*name), 0600u) << Narrow(*name);
    // Even a member of a group the process might share with is refused.
    EXPECT_EQ(kOpenAsAnotherAccount.Run(Arguments("member", "refused")), ChildOk);
}

TEST_F(AccountAccessTest, AnObjectAnotherAccountMadeFirstIsRefused)
{
    SECURITY_DESCRIPTOR descriptor{GROUP_SHARED_FILE_MODE, SharingGroup};
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    // A mode of 0666 would let this process in, so the mode alone cannot explain the refusal: an
    // object of a foreign owner is turned down even when it is open to everybody.
    for (const char* mode : {"0666", "0600"}) {
        for (const std::wstring* name : {&mutexName_, &eventName_, &mappingName_})
            ASSERT_EQ(kMakeObjectAsAnotherAccount.Run({PosixObjectName(*name), mode, "stranger"}), ChildOk);
        EXPECT_EQ(CreateMutexW(&attributes, FALSE, mutexName_.c_str()), nullptr) << mode;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << mode;
        EXPECT_EQ(CreateEventW(&attributes, TRUE, FALSE, eventName_.c_str()), nullptr) << mode;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << mode;
        EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 4096, mappingName_.c_str()),
                  nullptr)
            << mode;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << mode;
        // Removes the child's objects, because its exclusive creation in the next round would fail
        // if they were still there.
        for (const std::wstring* name : {&mutexName_, &eventName_, &mappingName_})
            EXPECT_EQ(shm_unlink(PosixObjectName(*name).c_str()), 0);
    }
}

TEST_F(AccountAccessTest, AnObjectAMemberOfTheGroupLeftIsUsed)
{
    // The member leaves an empty object, with the group and mode that sharing would give it.
    ASSERT_EQ(kMakeObjectAsAnotherAccount.Run({PosixObjectName(mutexName_), "0660", "member"}), ChildOk);
    // Without the group it is a stranger's object.
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, mutexName_.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    SECURITY_DESCRIPTOR descriptor{GROUP_SHARED_FILE_MODE, SharingGroup};
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    // Asks for ownership at creation. That the release below succeeds shows that the empty object
    // was turned into a working mutex held by this thread.
    UniqueHandle mutex(CreateMutexW(&attributes, TRUE, mutexName_.c_str()));
    ASSERT_TRUE(mutex) << GetLastError();
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
    gid_t group = 0;
    EXPECT_EQ(ModeOf(mutexName_, &group), 0660u);
    EXPECT_EQ(group, SharingGroup);
}

TEST_F(AccountAccessTest, AnObjectOfItsOwnThatEveryAccountMayOpenLosesThatAccess)
{
    // Makes the object directly, as the account the test runs under. The umask would strip a wider
    // mode here, so fchmod opens it to others afterwards.
    const int descriptor = shm_open(PosixObjectName(mutexName_).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(fchmod(descriptor, 0666), 0);
    close(descriptor);
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, mutexName_.c_str()));
    ASSERT_TRUE(mutex);
    // Owner and name were acceptable, so the object is used, but its mode goes from 0666 to 0600
    // on the way.
    EXPECT_EQ(ModeOf(mutexName_), 0600u);
}
}
