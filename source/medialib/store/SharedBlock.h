#pragma once
// The block that every connection to one library database shares across processes:
// the id counters, the change counters and the ring of recent update ids. Every
// access happens under the SQL mutex.
#include "platform/com/HResult.h"
#include "platform/kernel/Handle.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

// The six id counters, in the order of the block and of FileProp keys 2 to 7.
enum class IdCounter : int { Object, Name, Value, Uri, Class, SubPath, Count };

struct UpdateRecord {
    std::int64_t objectId;
    std::uint32_t updateId;
    std::uint32_t unused;
};

inline constexpr std::uint32_t kUpdateRingSize = 16384;

struct SharedBlock {
    std::int64_t nextId[static_cast<int>(IdCounter::Count)];
    // Raised once by every commit that published update ids; persisted as key 8.
    std::uint32_t changeCounter;
    // Raised by the scan-folder writes; not persisted.
    std::uint32_t scanFolderCounter;
    UpdateRecord ring[kUpdateRingSize];
    std::uint32_t ringPosition;
    std::uint32_t reserved;
};

static_assert(std::is_standard_layout_v<SharedBlock>);
static_assert(sizeof(UpdateRecord) == 16);
static_assert(offsetof(SharedBlock, nextId[0]) == 0);
static_assert(offsetof(SharedBlock, nextId[1]) == 8);
static_assert(offsetof(SharedBlock, nextId[2]) == 16);
static_assert(offsetof(SharedBlock, nextId[3]) == 24);
static_assert(offsetof(SharedBlock, nextId[4]) == 32);
static_assert(offsetof(SharedBlock, nextId[5]) == 40);
static_assert(offsetof(SharedBlock, changeCounter) == 48);
static_assert(offsetof(SharedBlock, scanFolderCounter) == 52);
static_assert(offsetof(SharedBlock, ring) == 56);
static_assert(offsetof(SharedBlock, ringPosition) == 262200);
static_assert(offsetof(SharedBlock, reserved) == 262204);
static_assert(sizeof(SharedBlock) == 262208);

// The mapped block of one store: created by the first opener in any process (then
// zero-filled, since no process holds it) or opened as the others left it.
class SharedBlockMapping {
public:
    SharedBlockMapping() = default;
    SharedBlockMapping(const SharedBlockMapping&) = delete;
    SharedBlockMapping& operator=(const SharedBlockMapping&) = delete;
    ~SharedBlockMapping();

    // E_OUTOFMEMORY when the block cannot be created or mapped. isNew tells that no
    // process had it open, so its content must be filled.
    HRESULT Open(std::wstring_view name, bool* isNew);
    SharedBlock* Get() const { return view; }

private:
    UniqueHandle handle;
    SharedBlock* view = nullptr;
};
