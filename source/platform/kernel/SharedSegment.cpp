#include "platform/kernel/SharedSegment.h"

#include "platform/kernel/LastError.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t SegmentMagic = 0x544A424F4F52414Dull;
constexpr int OpenAttempts = 1000;

struct SegmentHeader {
    std::uint64_t magic;
    std::uint32_t kind;
    std::uint32_t reserved;
    std::uint64_t dataSize;
};

const SegmentHeader& HeaderAt(const void* base)
{
    return *static_cast<const SegmentHeader*>(base);
}

bool Lock(int descriptor, short type, bool wait)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    for (;;) {
        if (fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Whether the name still names the object open on the descriptor: the last
// user may have removed it, and someone else may have made a new one since.
bool NameStillNames(const std::string& posixName, int descriptor)
{
    const UniqueFd again(shm_open(posixName.c_str(), O_RDONLY | O_CLOEXEC, 0));
    struct stat mine {};
    struct stat named {};
    return again && fstat(descriptor, &mine) == 0 && fstat(again.Get(), &named) == 0 && mine.st_dev == named.st_dev
        && mine.st_ino == named.st_ino;
}

std::size_t MappedSize(const SegmentRequest& request, std::uint64_t dataSize)
{
    return static_cast<std::size_t>(SharedSegment::DataOffset + (request.mapData ? dataSize : 0));
}

void* MapShared(int descriptor, std::size_t size)
{
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (base == MAP_FAILED) {
        SetLastError(Win32ErrorFromErrno(errno));
        return nullptr;
    }
    return base;
}

// Sizes the zeroed object, writes the header, lets the request fill the data.
void* Initialise(const SegmentRequest& request, int descriptor)
{
    const off_t size = static_cast<off_t>(SharedSegment::DataOffset + request.dataSize);
    if (ftruncate(descriptor, 0) != 0 || ftruncate(descriptor, size) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return nullptr;
    }
    void* base = MapShared(descriptor, MappedSize(request, request.dataSize));
    if (base == nullptr)
        return nullptr;
    auto* header = static_cast<SegmentHeader*>(base);
    header->kind = static_cast<std::uint32_t>(request.kind);
    header->dataSize = request.dataSize;
    if (request.initialise)
        request.initialise(static_cast<char*>(base) + SharedSegment::DataOffset);
    header->magic = SegmentMagic;
    return base;
}

enum class Outcome { Done, Retry, Failed };

// Maps a segment that its first user initialised. Retry: that user died
// before finishing.
Outcome MapExisting(const SegmentRequest& request, int descriptor, void** base, std::size_t* mappedSize)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return Outcome::Failed;
    }
    if (static_cast<std::uint64_t>(status.st_size) < SharedSegment::DataOffset)
        return Outcome::Retry;
    void* header = MapShared(descriptor, SharedSegment::DataOffset);
    if (header == nullptr)
        return Outcome::Failed;
    const SegmentHeader copy = HeaderAt(header);
    munmap(header, SharedSegment::DataOffset);
    if (copy.magic != SegmentMagic)
        return Outcome::Retry;
    // The header is writable by every user of the segment: a size beyond the
    // object must not wrap the sum, and a mutex or event needs all of its state.
    if (copy.dataSize > static_cast<std::uint64_t>(status.st_size) - SharedSegment::DataOffset
        || (request.mapData && copy.dataSize < request.dataSize)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return Outcome::Failed;
    }
    *mappedSize = MappedSize(request, copy.dataSize);
    *base = MapShared(descriptor, *mappedSize);
    return *base != nullptr ? Outcome::Done : Outcome::Failed;
}

// *created: this call made the object (then only its owner may open it yet).
UniqueFd OpenNamed(const SegmentRequest& request, bool* created)
{
    *created = false;
    if (request.mayCreate) {
        UniqueFd made(shm_open(request.posixName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, OWNER_ONLY_FILE_MODE));
        if (made || errno != EEXIST) {
            *created = static_cast<bool>(made);
            return made;
        }
    }
    return UniqueFd(shm_open(request.posixName.c_str(), O_RDWR | O_CLOEXEC, 0));
}

// An object that another process created may have been made by another account
// to be changed or shrunk under this one's feet: it must be one this opener
// trusts. One of this process's own made for every account loses that access.
bool MayUseExisting(const SegmentRequest& request, int descriptor)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    if (!IsTrustedObject(status, request.access)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    RestrictOwnObject(descriptor, status, request.access);
    return true;
}

std::shared_ptr<SharedSegment> OpenUnnamed(const SegmentRequest& request, bool* existed)
{
    *existed = false;
    UniqueFd descriptor(memfd_create("lumaro-object", MFD_CLOEXEC));
    if (!descriptor) {
        SetLastError(Win32ErrorFromErrno(errno));
        return nullptr;
    }
    void* base = Initialise(request, descriptor.Get());
    if (base == nullptr)
        return nullptr;
    return std::make_shared<SharedSegment>(std::string(), std::move(descriptor), base,
                                           MappedSize(request, request.dataSize));
}

}

std::shared_ptr<SharedSegment> SharedSegment::Open(const SegmentRequest& request, bool* existed)
{
    if (request.posixName.empty())
        return OpenUnnamed(request, existed);
    for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
        bool created = false;
        UniqueFd descriptor = OpenNamed(request, &created);
        if (!descriptor) {
            if (errno == ENOENT && request.mayCreate)
                continue;
            SetLastError(Win32ErrorFromErrno(errno));
            return nullptr;
        }
        if (!created && !MayUseExisting(request, descriptor.Get()))
            return nullptr;
        const bool first = Lock(descriptor.Get(), F_WRLCK, false);
        if (!first && !Lock(descriptor.Get(), F_RDLCK, true)) {
            SetLastError(Win32ErrorFromErrno(errno));
            return nullptr;
        }
        if (!NameStillNames(request.posixName, descriptor.Get()))
            continue;
        void* base = nullptr;
        std::size_t mappedSize = 0;
        if (first) {
            if (!request.mayCreate) {
                // Nobody holds it: a leftover of users that ended without closing.
                shm_unlink(request.posixName.c_str());
                SetLastError(ERROR_FILE_NOT_FOUND);
                return nullptr;
            }
            base = Initialise(request, descriptor.Get());
            if (base == nullptr)
                return nullptr;
            mappedSize = MappedSize(request, request.dataSize);
            // Set after creation, which the umask would mask; a leftover owned
            // by another member of the group keeps its mode and group.
            ApplyAccess(descriptor.Get(), request.access);
            Lock(descriptor.Get(), F_RDLCK, false);
        } else {
            const Outcome outcome = MapExisting(request, descriptor.Get(), &base, &mappedSize);
            if (outcome == Outcome::Failed)
                return nullptr;
            if (outcome == Outcome::Retry) {
                descriptor.Reset();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
        }
        *existed = !first;
        return std::make_shared<SharedSegment>(request.posixName, std::move(descriptor), base, mappedSize);
    }
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
}

SharedSegment::SharedSegment(std::string posixName, UniqueFd descriptor, void* base, std::size_t mappedSize)
        : posixName_(std::move(posixName)),
          descriptor_(std::move(descriptor)),
          base_(base),
          mappedSize_(mappedSize),
          process_(getpid())
{}

SharedSegment::~SharedSegment()
{
    // A child after fork shares the parent's lock: only the process that opened
    // the segment may test whether it is the last user. The user's own hold goes
    // first: two users leaving at once would otherwise each see the other's hold and
    // both leave the name behind; this way the later of them finds no hold.
    if (!posixName_.empty() && process_ == getpid() && Lock(descriptor_.Get(), F_UNLCK, false)
        && Lock(descriptor_.Get(), F_WRLCK, false) && NameStillNames(posixName_, descriptor_.Get()))
        shm_unlink(posixName_.c_str());
    munmap(base_, mappedSize_);
}

ObjectKind SharedSegment::Kind() const
{
    return static_cast<ObjectKind>(HeaderAt(base_).kind);
}

std::uint64_t SharedSegment::DataSize() const
{
    return HeaderAt(base_).dataSize;
}

void* SharedSegment::Data() const
{
    return mappedSize_ > DataOffset ? static_cast<char*>(base_) + DataOffset : nullptr;
}
