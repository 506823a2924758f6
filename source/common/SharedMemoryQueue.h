#pragma once
// The shared part of the file-change queue: the queue mutex and the 1088-byte block
// file that every process maps. Every read and write of the block happens while the
// mutex is held.
#include "common/KernelObjects.h"
#include "platform/com/Guid.h"
#include "platform/kernel/Handle.h"

#include <bit>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

static_assert(std::endian::native == std::endian::little, "the block file is little-endian");

// Units of a name field, including its terminating zero.
constexpr std::size_t SharedQueueNameUnits = 260;

// The block file's layout; the file format fixes every offset.
struct SharedQueueBlock {
    LONGLONG reserved0;
    LONGLONG nextId;
    LONG monitorMode;
    LONG paused;
    char16_t importingFilename[SharedQueueNameUnits];
    DWORD flags;
    BYTE session[16];
    char16_t importedFilename[SharedQueueNameUnits];
    DWORD reserved1;
};

constexpr std::size_t SharedQueueBlockSize = 1088;
static_assert(sizeof(SharedQueueBlock) == SharedQueueBlockSize);
static_assert(offsetof(SharedQueueBlock, nextId) == 8);
static_assert(offsetof(SharedQueueBlock, monitorMode) == 16);
static_assert(offsetof(SharedQueueBlock, paused) == 20);
static_assert(offsetof(SharedQueueBlock, importingFilename) == 24);
static_assert(offsetof(SharedQueueBlock, flags) == 544);
static_assert(offsetof(SharedQueueBlock, session) == 548);
static_assert(offsetof(SharedQueueBlock, importedFilename) == 564);
static_assert(offsetof(SharedQueueBlock, reserved1) == 1084);

class SharedMemoryQueue {
public:
    SharedMemoryQueue() = default;
    ~SharedMemoryQueue();
    SharedMemoryQueue(const SharedMemoryQueue&) = delete;
    SharedMemoryQueue& operator=(const SharedMemoryQueue&) = delete;

    // Opens (creating when missing) the block file at the full path and maps it,
    // under the queue mutex waited for at most lockWait milliseconds.
    HRESULT Open(std::wstring_view path, DWORD lockWait);
    // Unmaps the block and closes the mapping and the file.
    void Close();

    bool IsOpen() const { return block != nullptr; }
    // Null until Open has formed the mutex name.
    NamedMutex* Mutex() { return mutex ? &*mutex : nullptr; }
    SharedQueueBlock& Block() { return *block; }

    GUID Session() const;
    void SetSession(REFGUID session);

    // Stores at most 259 UTF-16 units of the name, never half a surrogate pair, and
    // zeroes the rest of those units.
    static void StoreName(char16_t (&field)[SharedQueueNameUnits], std::wstring_view name);
    // Reads the name up to its terminating zero, within the first 259 units.
    static std::wstring LoadName(const char16_t (&field)[SharedQueueNameUnits]);

private:
    HRESULT OpenBlockFile(SecurityAttributes& security);
    HRESULT MapBlock(SecurityAttributes& security);

    std::optional<NamedMutex> mutex;
    SharedQueueBlock* block = nullptr;
    UniqueHandle file;
    UniqueHandle mapping;
    std::wstring path;
};
