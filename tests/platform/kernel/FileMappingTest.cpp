/*
 * Exercises shared memory blocks, first those without a file and then those laid over a temporary
 * file. The fixture supplies a name for the block, tests create or join it by that name, map views
 * and often start a child process that must see the same bytes. The last error after a creation
 * tells a new block from a joined one. A block lives as long as a handle or a view holds it, so
 * tests release both before expecting the name to be gone. The last test writes an object header
 * by hand to see it refused.
 */
#include "platform/kernel/FileHandle.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/TestProcesses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr DWORD BlockSize = 8192;

class FileMappingTest : public ::testing::Test {
protected:
    const std::wstring name_ = L"Global\\" + UniqueObjectName(L"Mapping");

    // Handles and views local to a test body are destroyed before this runs, so a name that still
    // exists here was left behind by something.
    void TearDown() override { EXPECT_FALSE(SharedObjectExists(name_)); }

    // Succeeds for a new block and for an existing one alike, so a caller who cares must read the
    // last error straight afterwards. The caller owns the handle.
    HANDLE CreateBlock() const
    {
        return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, BlockSize, name_.c_str());
    }
};

// Unmaps a view at the end of its scope.
class View {
public:
    explicit View(void* base) : base_(static_cast<unsigned char*>(base)) {}
    ~View()
    {
        if (base_ != nullptr)
            UnmapViewOfFile(base_);
    }
    // A copy would unmap the same address a second time.
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    unsigned char* Get() const { return base_; }
    // Clears the pointer so that the destructor does not unmap the view again.
    void Reset()
    {
        UnmapViewOfFile(base_);
        base_ = nullptr;
    }

private:
    unsigned char* base_;
};

bool AllZero(const unsigned char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0)
            return false;
    }
    return true;
}

TEST_F(FileMappingTest, BlockIsSharedBetweenProcessesAndFreshOnceEveryoneClosedIt)
{
    UniqueHandle mapping(CreateBlock());
    ASSERT_TRUE(mapping);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    View view(MapViewOfFile(mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view.Get(), nullptr);
    EXPECT_TRUE(AllZero(view.Get(), BlockSize));
    std::strcpy(reinterpret_cast<char*>(view.Get()), "from parent");

    // The child's return value comes back through WaitChild. Failures inside the child are
    // reported that way, since the parent does the asserting.
    const int child = WaitChild(StartChild([&] {
        HANDLE own = CreateBlock();
        if (own == nullptr || GetLastError() != ERROR_ALREADY_EXISTS)
            return ChildFailed;
        auto* data = static_cast<char*>(MapViewOfFile(own, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (data == nullptr || std::strcmp(data, "from parent") != 0)
            return ChildFailed;
        // Offset 8192 - 16 = 8176 leaves 16 bytes, enough for the 11 that the text and its
        // terminator take, and tests the far end of the block.
        std::strcpy(data + BlockSize - 16, "from child");
        return ChildOk;
    }));
    ASSERT_EQ(child, ChildOk);
    EXPECT_STREQ(reinterpret_cast<char*>(view.Get()) + BlockSize - 16, "from child");

    // Both have to go, because either one alone would keep the old block and its text alive under
    // the name.
    view.Reset();
    mapping.Reset();
    EXPECT_FALSE(SharedObjectExists(name_));
    UniqueHandle again(CreateBlock());
    ASSERT_TRUE(again);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    View fresh(MapViewOfFile(again.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(fresh.Get(), nullptr);
    EXPECT_TRUE(AllZero(fresh.Get(), BlockSize));
}

TEST_F(FileMappingTest, ViewKeepsTheBlockAliveAfterItsHandleIsClosed)
{
    UniqueHandle mapping(CreateBlock());
    ASSERT_TRUE(mapping);
    View view(MapViewOfFile(mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view.Get(), nullptr);
    view.Get()[100] = 42;
    // From here on only the view holds the block, yet the child must still find it by name with
    // the 42 in it.
    mapping.Reset();

    const int child = WaitChild(StartChild([&] {
        HANDLE own = CreateBlock();
        if (own == nullptr || GetLastError() != ERROR_ALREADY_EXISTS)
            return ChildFailed;
        auto* data = static_cast<unsigned char*>(MapViewOfFile(own, FILE_MAP_READ, 0, 0, 0));
        return data != nullptr && data[100] == 42 ? ChildOk : ChildFailed;
    }));
    EXPECT_EQ(child, ChildOk);

    UniqueHandle again(CreateBlock());
    ASSERT_TRUE(again);
    // Creating again joins the old block, which shows that the child's exit did not remove it
    // either.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    again.Reset();
    view.Reset();
    EXPECT_FALSE(SharedObjectExists(name_));
}

TEST_F(FileMappingTest, ViewsCheckAccessBoundsAndAddresses)
{
    // One read-only block serves the refusals below: write access, a length of 8193 in a block of
    // 8192, and an offset of 100, which is not aligned.
    UniqueHandle readOnly(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, BlockSize, name_.c_str()));
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(MapViewOfFile(readOnly.Get(), FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(MapViewOfFile(readOnly.Get(), FILE_MAP_READ, 0, 0, BlockSize + 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MapViewOfFile(readOnly.Get(), FILE_MAP_READ, 0, 100, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
    // Offset 4096 is aligned, and a length of zero asks for the rest of the block, here 8192 -
    // 4096 = 4096 bytes.
    View second(MapViewOfFile(readOnly.Get(), FILE_MAP_READ, 0, 4096, 0));
    EXPECT_NE(second.Get(), nullptr);

    // A stack address was never returned by MapViewOfFile, so there is no view to remove.
    int local = 0;
    EXPECT_FALSE(UnmapViewOfFile(&local));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    // Without a file behind it a block has no length to fall back on, so a size of zero is an
    // error.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Adds a temporary file of ten known bytes, the length and content that the tests below calculate
// from.
class FileBackedMappingTest : public FileMappingTest {
protected:
    void SetUp() override
    {
        // mkstemp replaces the X characters in place, so this must be a writable array, and the
        // final path is read from it afterwards.
        char pattern[] = "/tmp/lumaro-mapping-XXXXXX";
        const int descriptor = mkstemp(pattern);
        ASSERT_GE(descriptor, 0);
        path_ = pattern;
        ASSERT_EQ(write(descriptor, "0123456789", 10), 10);
        file_.Reset(FileHandleFromDescriptor(descriptor));
    }

    void TearDown() override
    {
        // The name check of the base class still has to run, as this override replaces it. The
        // file can be removed while file_ is open, since POSIX only unlinks the name.
        FileMappingTest::TearDown();
        std::filesystem::remove(path_);
    }

    std::string path_;
    UniqueHandle file_;
};

TEST_F(FileBackedMappingTest, LargerMappingGrowsTheFileWithZeros)
{
    // The file grows from 10 to 1088 bytes when the mapping is created, before any view exists.
    // That adds 1078 zeros, and index 1087 is the last byte.
    UniqueHandle mapping(CreateFileMappingW(file_.Get(), nullptr, PAGE_READWRITE, 0, 1088, name_.c_str()));
    ASSERT_TRUE(mapping);
    EXPECT_EQ(std::filesystem::file_size(path_), 1088u);
    View view(MapViewOfFile(mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view.Get(), nullptr);
    EXPECT_EQ(std::memcmp(view.Get(), "0123456789", 10), 0);
    EXPECT_TRUE(AllZero(view.Get() + 10, 1078));
    view.Get()[1087] = 'z';

    // Another process maps the same file under the same name and sees the write.
    const int child = WaitChild(StartChild([&] {
        HANDLE own = CreateFileMappingW(FileHandleFromDescriptor(open(path_.c_str(), O_RDWR)), nullptr, PAGE_READWRITE,
                                        0, 1088, name_.c_str());
        if (own == nullptr || GetLastError() != ERROR_ALREADY_EXISTS)
            return ChildFailed;
        auto* data = static_cast<unsigned char*>(MapViewOfFile(own, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        return data != nullptr && data[1087] == 'z' ? ChildOk : ChildFailed;
    }));
    EXPECT_EQ(child, ChildOk);
    view.Reset();
    mapping.Reset();
    // Closing the view and the mapping does not shrink the file back to ten bytes.
    EXPECT_EQ(std::filesystem::file_size(path_), 1088u);
}

TEST_F(FileBackedMappingTest, FileIsTheSharedObjectAndPersists)
{
    {
        // A size of zero takes the file's present length. The inner scope closes view and mapping,
        // so the name must be gone right after it.
        UniqueHandle mapping(CreateFileMappingW(file_.Get(), nullptr, PAGE_READWRITE, 0, 0, name_.c_str()));
        ASSERT_TRUE(mapping);
        View view(MapViewOfFile(mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_NE(view.Get(), nullptr);
        view.Get()[0] = 'X';
    }
    EXPECT_FALSE(SharedObjectExists(name_));
    // This mapping has no name and shares nothing with the first, so the X can only come from the
    // file itself.
    UniqueHandle mapping(CreateFileMappingW(file_.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    ASSERT_TRUE(mapping);
    View view(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view.Get(), nullptr);
    EXPECT_EQ(std::memcmp(view.Get(), "X123456789", 10), 0);
}

TEST_F(FileBackedMappingTest, ReadOnlyMappingNeverReachesPastTheEndOfTheFile)
{
    // Covering 1088 bytes would mean growing the file, which a read-only mapping may not do; the
    // length is checked to be still ten.
    EXPECT_EQ(CreateFileMappingW(file_.Get(), nullptr, PAGE_READONLY, 0, 1088, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(std::filesystem::file_size(path_), 10u);

    // Here the file handle is the limit: a descriptor opened for reading cannot back a writable
    // mapping.
    UniqueHandle readOnlyFile(FileHandleFromDescriptor(open(path_.c_str(), O_RDONLY)));
    EXPECT_EQ(CreateFileMappingW(readOnlyFile.Get(), nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}

// Another account may write the shared header: a data size larger than the
// object (even one that wraps when added to the header's size) or too small for
// a mutex is refused instead of giving access past the end of the object.
TEST_F(FileMappingTest, HeaderWithAWrongDataSizeIsRefused)
{
    // Pairs the kind and data size to put in the header with the call that opens an object of that
    // kind.
    struct Case {
        std::uint32_t kind;
        std::uint64_t dataSize;
        HANDLE (*open)(const wchar_t* name);
    };
    // The first size is 2^64 - 101, so adding 101 to it gives 0 and larger additions give small
    // numbers that would pass a plain comparison with the object's length.
    const Case cases[] = {
        {3, ~std::uint64_t{0} - 100,
         [](const wchar_t* name) {
             return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
         }},
        {1, 0, [](const wchar_t* name) { return CreateMutexW(nullptr, FALSE, name); }},
    };
    for (const Case& test : cases) {
        const std::string posixName = PosixObjectName(name_);
        // O_EXCL makes this fail if the name is already taken, so the header below goes into an
        // object made here.
        const int descriptor = shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(descriptor, 0);
        // The fields take 8 + 4 + 4 + 8 = 24 bytes without padding, and the write puts them at the
        // start of the object.
        struct Header {
            std::uint64_t magic;
            std::uint32_t kind;
            std::uint32_t reserved;
            std::uint64_t dataSize;
        };
        const Header header{0x544A424F4F52414Dull, test.kind, 0, test.dataSize};
        // A user's shared lock: the opener is not the first and takes the header as it is.
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        const bool prepared = ftruncate(descriptor, 4096) == 0
            && pwrite(descriptor, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)
            && fcntl(descriptor, F_OFD_SETLK, &lock) == 0;

        const HANDLE object = prepared ? test.open(name_.c_str()) : nullptr;
        // Read at once, before the clean-up calls can change it.
        const DWORD error = GetLastError();
        if (object != nullptr)
            CloseHandle(object);
        // Cleaning up comes before the assertions, because a failed ASSERT returns from the test
        // and would leave the name for TearDown to find.
        close(descriptor);
        shm_unlink(posixName.c_str());
        ASSERT_TRUE(prepared);
        EXPECT_EQ(object, nullptr) << "kind " << test.kind;
        EXPECT_EQ(error, ERROR_INVALID_HANDLE) << "kind " << test.kind;
    }
}
