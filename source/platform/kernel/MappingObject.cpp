/*
 * Creates file mappings and maps views of them, backed either by a shared memory segment or by a
 * file. CreateFileMappingW picks the backing and passes an opener to HandleForNamedObject;
 * MapViewOfFile then asks the MappingObject for a view and records it by base address, and
 * UnmapViewOfFile needs that record to learn the length. The record also holds a reference to the
 * mapping, so a view may outlive the handle it was made from.
 */
#include "platform/kernel/MappingObject.h"

#include "platform/kernel/FileHandle.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Immortal.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjectRegistry.h"
#include "platform/kernel/NamedObjects.h"

#include <cerrno>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct View {
    std::shared_ptr<MappingObject> mapping;
    std::size_t length;
};

// Every view keeps its mapping (and with it the named object) alive.
struct Views {
    std::mutex lock;
    std::map<const void*, View> views;
};

Views& TheViews()
{
    static Immortal<Views> views;
    return *views;
}

bool IsMapping(const KernelObject& object)
{
    return dynamic_cast<const MappingObject*>(&object) != nullptr;
}

// Grows a file with zeros to at least `size` bytes; a view never reaches past
// the end of its file, where a touch would raise SIGBUS.
bool EnsureFileSize(int descriptor, std::uint64_t size, bool mayGrow)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    // A file that is already large enough is left as it is; it is never shortened to the mapping's
    // size.
    if (static_cast<std::uint64_t>(status.st_size) >= size)
        return true;
    if (!mayGrow) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (ftruncate(descriptor, static_cast<off_t>(size)) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    return true;
}

OpenedObject OpenMemoryMapping(const std::string& posixName, std::uint64_t size, const ObjectAccess& access,
                               bool writable)
{
    // Shared memory has no file to take a size from, so zero cannot mean "the current size" here.
    if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    SegmentRequest request;
    request.posixName = posixName;
    request.kind = ObjectKind::MemoryMapping;
    request.dataSize = size;
    request.access = access;
    bool existed = false;
    std::shared_ptr<SharedSegment> segment = SharedSegment::Open(request, &existed);
    if (!segment)
        return {};
    // The name may already belong to an object of another kind, such as an event.
    if (segment->Kind() != ObjectKind::MemoryMapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    return {std::make_shared<MappingObject>(std::move(segment), writable), existed};
}

OpenedObject OpenFileMapping(const std::string& posixName, int file, std::uint64_t size, const ObjectAccess& access,
                             bool writable)
{
    const int fileFlags = fcntl(file, F_GETFL);
    if (fileFlags < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    // A shared view needs a descriptor open for reading, even when it is to be written, and a
    // writable one needs O_RDWR; checking here makes creation fail rather than a later mmap.
    if ((fileFlags & O_ACCMODE) == O_WRONLY || (writable && (fileFlags & O_ACCMODE) != O_RDWR)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    std::shared_ptr<SharedSegment> segment;
    bool existed = false;
    if (!posixName.empty()) {
        // No data size is requested: the segment stands for the name, while the bytes of the views
        // come from the file.
        SegmentRequest request;
        request.posixName = posixName;
        request.kind = ObjectKind::FileMapping;
        request.access = access;
        segment = SharedSegment::Open(request, &existed);
        if (!segment)
            return {};
        // The name already belongs to shared memory: that is the mapping, as
        // an existing object's own contents always are.
        if (segment->Kind() == ObjectKind::MemoryMapping)
            return {std::make_shared<MappingObject>(std::move(segment), writable), existed};
        if (segment->Kind() != ObjectKind::FileMapping) {
            SetLastError(ERROR_INVALID_HANDLE);
            return {};
        }
    }
    struct stat status {};
    if (fstat(file, &status) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return {};
    }
    // Zero asks for the file's current size: with a file of 10,000 bytes the mapping gets 10,000.
    if (size == 0)
        size = static_cast<std::uint64_t>(status.st_size);
    // Still zero means that the file is empty, and mmap cannot map a length of zero.
    if (size == 0) {
        SetLastError(ERROR_FILE_INVALID);
        return {};
    }
    // A writable mapping larger than its file extends the file now; a read-only one fails with
    // ERROR_ACCESS_DENIED.
    if (!EnsureFileSize(file, size, writable))
        return {};
    // The mapping gets a descriptor of its own, so that the caller may close the file handle while
    // the mapping or its views are still in use.
    UniqueFd own(fcntl(file, F_DUPFD_CLOEXEC, 0));
    if (!own) {
        SetLastError(Win32ErrorFromErrno(errno));
        return {};
    }
    return {std::make_shared<MappingObject>(std::move(segment), std::move(own), size, writable), existed};
}

}

// The size is the one the segment reports, not the one the caller asked for. The later
// initialisers read segment_, as the parameter has been moved from, so segment_ must stay declared
// before them.
MappingObject::MappingObject(std::shared_ptr<SharedSegment> memory, bool writable)
        : segment_(std::move(memory)),
          descriptor_(segment_->Descriptor()),
          dataOffset_(SharedSegment::DataOffset),
          size_(segment_->DataSize()),
          writable_(writable)
{}

// The descriptor is read from file_ after the move, so file_ must stay declared before
// descriptor_. The segment is null for an unnamed mapping.
MappingObject::MappingObject(std::shared_ptr<SharedSegment> segment, UniqueFd file, std::uint64_t size, bool writable)
        : segment_(std::move(segment)),
          file_(std::move(file)),
          descriptor_(file_.Get()),
          dataOffset_(0),
          size_(size),
          writable_(writable)
{}

void* MappingObject::MapView(bool write, std::uint64_t offset, std::size_t bytes, std::size_t* length)
{
    if (write && !writable_) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Checked before mmap, which refuses an offset that is not a multiple of the page size.
    if (offset % static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // Comparing with the rest avoids an overflow in offset + bytes, and the first test keeps the
    // subtraction from wrapping. With a size of 10,000 and an offset of 8192, 1808 bytes are left,
    // so asking for 2000 fails and asking for 0 maps 1808.
    if (offset >= size_ || bytes > size_ - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *length = bytes != 0 ? bytes : static_cast<std::size_t>(size_ - offset);
    // The file may have been shortened since the mapping was created, so its size is checked again
    // for each view.
    if (file_ && !EnsureFileSize(descriptor_, offset + *length, writable_))
        return nullptr;
    // Segment data starts behind DataOffset, which therefore has to be a multiple of the page size
    // too; for a file the added offset is zero.
    void* base = mmap(nullptr, *length, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, descriptor_,
                      static_cast<off_t>(dataOffset_ + offset));
    if (base == MAP_FAILED) {
        SetLastError(Win32ErrorFromErrno(errno));
        return nullptr;
    }
    return base;
}

HANDLE CreateFileMappingW(HANDLE file, const SECURITY_ATTRIBUTES* attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, const wchar_t* name)
{
    if (protect != PAGE_READONLY && protect != PAGE_READWRITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool writable = protect == PAGE_READWRITE;
    // Widened before the shift, which would be undefined on a 32-bit value: high 1 and low 0 give
    // 4 GiB.
    const std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
    const ObjectAccess access = AccessFromAttributes(attributes);
    std::string posixName;
    if (!PosixNameOf(name, posixName))
        return nullptr;
    // INVALID_HANDLE_VALUE is not an error here but the request for shared memory without a file.
    if (file == INVALID_HANDLE_VALUE)
        return HandleForNamedObject(posixName, IsMapping,
                                    [&] { return OpenMemoryMapping(posixName, size, access, writable); });
    const int descriptor = DescriptorOfFileHandle(file);
    if (descriptor < 0)
        return nullptr;
    return HandleForNamedObject(posixName, IsMapping,
                                [&] { return OpenFileMapping(posixName, descriptor, size, access, writable); });
}

void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes)
{
    std::shared_ptr<MappingObject> object = FindHandleOf<MappingObject>(mapping);
    if (!object)
        return nullptr;
    const std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
    std::size_t length = 0;
    // Only the FILE_MAP_WRITE bit is looked at; any access without it gives a read-only view.
    void* base = object->MapView((desiredAccess & FILE_MAP_WRITE) != 0, offset, bytes, &length);
    if (base == nullptr)
        return nullptr;
    Views& views = TheViews();
    std::lock_guard guard(views.lock);
    views.views.emplace(base, View{std::move(object), length});
    return base;
}

BOOL UnmapViewOfFile(const void* baseAddress)
{
    // Declared outside the locked block, so that the mapping is released after the lock is dropped
    // and after munmap has run.
    View view;
    {
        Views& views = TheViews();
        std::lock_guard guard(views.lock);
        const auto found = views.views.find(baseAddress);
        if (found == views.views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        // The record goes before the memory does. After munmap another thread's view may get the
        // same address, and its emplace would keep an old record still standing there.
        view = std::move(found->second);
        views.views.erase(found);
    }
    munmap(const_cast<void*>(baseAddress), view.length);
    return TRUE;
}
