#pragma once
// The shared memory behind a kernel object: a header page (kind, data size)
// followed by the object's data. A named segment is a POSIX shared-memory
// object whose lifetime follows its users: each holds a shared open-file-
// description lock on it; an opener that can lock it exclusively is the first,
// fills it fresh and downgrades; a user that leaves drops its lock, and when it
// can then lock exclusively it was the last and removes the name. A segment
// without a name is local to the process. A named segment that this opener did
// not create is used only when IsTrustedObject allows it (ERROR_ACCESS_DENIED
// otherwise).
#include "platform/com/UniqueFd.h"
#include "platform/kernel/Security.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <sys/types.h>

enum class ObjectKind : std::uint32_t {
    Mutex = 1,
    Event = 2,
    MemoryMapping = 3,
    FileMapping = 4,
};

struct SegmentRequest {
    std::string posixName;
    ObjectKind kind = ObjectKind::Mutex;
    // The data's size when this opener creates the segment.
    std::uint64_t dataSize = 0;
    // The mode and group a segment gets from the opener that creates it (or
    // fills a leftover afresh), and the group whose segments may be used.
    ObjectAccess access;
    // False: open only a segment that some process holds (ERROR_FILE_NOT_FOUND otherwise).
    bool mayCreate = true;
    // Whether the segment object maps the data too (mutexes and events), and
    // what the first opener writes into the zeroed data before anyone else sees it.
    bool mapData = false;
    std::function<void(void* data)> initialise;
};

class SharedSegment {
public:
    // The data's offset in the object: one page, so views of it are page-aligned.
    static constexpr std::uint64_t DataOffset = 4096;

    // Null with the last error set on failure. existed: another user had it.
    // The caller checks Kind(): a name may belong to an object of another kind.
    static std::shared_ptr<SharedSegment> Open(const SegmentRequest& request, bool* existed);

    SharedSegment(std::string posixName, UniqueFd descriptor, void* base, std::size_t mappedSize);
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;
    ~SharedSegment();

    ObjectKind Kind() const;
    std::uint64_t DataSize() const;
    // The mapped data (null unless the request asked to map it).
    void* Data() const;
    int Descriptor() const { return descriptor_.Get(); }

private:
    std::string posixName_;
    UniqueFd descriptor_;
    void* base_;
    std::size_t mappedSize_;
    pid_t process_;
};
