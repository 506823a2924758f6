/*
 * Implements a COM stream directly over a POSIX file descriptor, plus the functions that open one.
 * SHCreateStreamOnFileEx turns the mode into open flags, converts the path to UTF-8, opens the
 * file and hands descriptor, path and mode to a FileStream. The position lives in the kernel's
 * file offset, so Read, Write and Seek share it without a member of their own. The stored mode is
 * checked again before data or size is touched, and errno values become HRESULTs on the way out.
 */
#include "platform/com/FileStream.h"

#include "platform/com/StreamCopy.h"
#include "platform/com/TaskMem.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

namespace {
// The low two mode bits choose read, write or read-write; other mode bits must be masked off
// before comparing.
constexpr DWORD AccessMask = 0x3;
constexpr DWORD ErrorFileNotFound = 2;
constexpr DWORD ErrorPathNotFound = 3;
constexpr DWORD ErrorTooManyOpenFiles = 4;
constexpr DWORD ErrorFileExists = 80;
constexpr DWORD ErrorDiskFull = 112;
constexpr DWORD ErrorInvalidName = 123;
constexpr DWORD ErrorFilenameTooLong = 206;

// Linux reports ENOENT for a missing parent directory too, so that case also comes out as file not
// found; ENOTDIR means a path component exists but is no directory.
HRESULT ResultFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return HRESULT_FROM_WIN32(ErrorFileNotFound);
    case ENOTDIR:
        return HRESULT_FROM_WIN32(ErrorPathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return E_ACCESSDENIED;
    case EEXIST:
        return HRESULT_FROM_WIN32(ErrorFileExists);
    case ENOSPC:
        return HRESULT_FROM_WIN32(ErrorDiskFull);
    case EMFILE:
    case ENFILE:
        return HRESULT_FROM_WIN32(ErrorTooManyOpenFiles);
    case ENAMETOOLONG:
        return HRESULT_FROM_WIN32(ErrorFilenameTooLong);
    case ENOMEM:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

// File names are UTF-8 on Linux; iconv converts without depending on the process locale.
bool PathToUtf8(std::wstring_view path, std::string* utf8)
{
    iconv_t converter = iconv_open("UTF-8", "WCHAR_T");
    // iconv_open signals failure with -1 cast to the handle type, not with null.
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    // A code point takes at most four bytes in UTF-8, so this room is enough for any valid path.
    std::string result(path.size() * 4, '\0');
    auto* in = reinterpret_cast<char*>(const_cast<wchar_t*>(path.data()));
    std::size_t inLeft = path.size() * sizeof(wchar_t);
    char* out = result.data();
    std::size_t outLeft = result.size();
    std::size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    // A wide character with no valid encoding, such as a lone surrogate, fails the whole
    // conversion instead of being replaced.
    if (converted == static_cast<std::size_t>(-1) || inLeft != 0)
        return false;
    // Cuts the unused tail: a single é reserves 4 bytes, leaves 2 in outLeft and ends as 2 bytes.
    result.resize(result.size() - outLeft);
    *utf8 = std::move(result);
    return true;
}

FILETIME FileTimeFromTimespec(const timespec& time)
{
    // FILETIME counts 100 ns ticks from 1601; this is the tick count at the start of 1970. One
    // second and 500 ns after that gives 116444736000000000 + 10000000 + 5.
    constexpr std::int64_t UnixEpochTicks = 116444736000000000;
    auto ticks = static_cast<std::uint64_t>(UnixEpochTicks + static_cast<std::int64_t>(time.tv_sec) * 10000000
                                            + time.tv_nsec / 100);
    // The low half comes first in FILETIME.
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
}

FileStream::FileStream(UniqueFd file, std::wstring path, DWORD mode)
        : file_(std::move(file)),
          path_(std::move(path)),
          mode_(mode)
{}

HRESULT FileStream::Read(void* buffer, ULONG size, ULONG* read)
{
    if (read)
        *read = 0;
    if (!buffer)
        return STG_E_INVALIDPOINTER;
    // Tested after the null check, so a null buffer is reported first, even when size is zero.
    if ((mode_ & AccessMask) == STGM_WRITE)
        return STG_E_ACCESSDENIED;
    // One read call may return less than asked, so the loop goes on until the request is filled or
    // the file ends. Asking 16 bytes of a 10-byte file gets 10, then 0, and returns S_OK with a
    // count of 10; callers detect the end by the short count.
    ULONG total = 0;
    while (total < size) {
        ssize_t got = ::read(file_.Get(), static_cast<char*>(buffer) + total, size - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Bytes that arrived before the error are in the buffer and the offset has moved past
            // them, so the count is reported along with the failure.
            if (read)
                *read = total;
            return STG_E_READFAULT;
        }
        if (got == 0)
            break;
        total += static_cast<ULONG>(got);
    }
    if (read)
        *read = total;
    return S_OK;
}

HRESULT FileStream::Write(const void* buffer, ULONG size, ULONG* written)
{
    if (written)
        *written = 0;
    if (!buffer)
        return STG_E_INVALIDPOINTER;
    if ((mode_ & AccessMask) == STGM_READ)
        return STG_E_ACCESSDENIED;
    // A write may be accepted in part; the next call continues with the bytes that remain. On
    // failure the caller still learns how many went out.
    ULONG total = 0;
    while (total < size) {
        ssize_t put = ::write(file_.Get(), static_cast<const char*>(buffer) + total, size - total);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            if (written)
                *written = total;
            return errno == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
        }
        total += static_cast<ULONG>(put);
    }
    if (written)
        *written = total;
    return S_OK;
}

HRESULT FileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    int whence;
    switch (origin) {
    case STREAM_SEEK_SET:
        whence = SEEK_SET;
        break;
    case STREAM_SEEK_CUR:
        whence = SEEK_CUR;
        break;
    case STREAM_SEEK_END:
        whence = SEEK_END;
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // A position past the end is allowed for a regular file; one before the start makes lseek fail
    // and leaves the offset where it was.
    off_t position = ::lseek(file_.Get(), move.QuadPart, whence);
    if (position < 0)
        return STG_E_INVALIDFUNCTION;
    if (newPosition)
        newPosition->QuadPart = static_cast<ULONGLONG>(position);
    return S_OK;
}

HRESULT FileStream::SetSize(ULARGE_INTEGER newSize)
{
    if ((mode_ & AccessMask) == STGM_READ)
        return STG_E_ACCESSDENIED;
    // off_t is signed, so a larger value would turn negative in the cast below.
    if (newSize.QuadPart > static_cast<ULONGLONG>(INT64_MAX))
        return STG_E_INVALIDFUNCTION;
    // ftruncate fills growth with zeros and leaves the file offset alone, so after shrinking the
    // position may lie past the end.
    if (::ftruncate(file_.Get(), static_cast<off_t>(newSize.QuadPart)) != 0)
        return errno == ENOSPC || errno == EFBIG ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
    return S_OK;
}

HRESULT FileStream::CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written)
{
    return CopyStreamRange(this, target, size, read, written);
}

HRESULT FileStream::Commit(DWORD)
{
    // Write passes its bytes straight to the kernel, so this class holds nothing back to commit.
    return S_OK;
}

HRESULT FileStream::Revert()
{
    return E_NOTIMPL;
}

HRESULT FileStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT FileStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT FileStream::Stat(STATSTG* statistics, DWORD flags)
{
    if (!statistics)
        return STG_E_INVALIDPOINTER;
    struct stat info;
    if (::fstat(file_.Get(), &info) != 0)
        return ResultFromErrno(errno);
    *statistics = STATSTG{};
    // The name is a separate allocation that the caller must release with CoTaskMemFree;
    // STATFLAG_NONAME spares callers who need only the numbers.
    if (!(flags & STATFLAG_NONAME)) {
        // The extra character is the terminating NUL, which c_str supplies to the copy below.
        std::size_t bytes = (path_.size() + 1) * sizeof(wchar_t);
        auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!name)
            return E_OUTOFMEMORY;
        std::memcpy(name, path_.c_str(), bytes);
        statistics->pwcsName = name;
    }
    statistics->type = STGTY_STREAM;
    statistics->cbSize.QuadPart = static_cast<ULONGLONG>(info.st_size);
    statistics->mtime = FileTimeFromTimespec(info.st_mtim);
    statistics->ctime = FileTimeFromTimespec(info.st_ctim);
    statistics->atime = FileTimeFromTimespec(info.st_atim);
    statistics->grfMode = mode_;
    return S_OK;
}

HRESULT FileStream::Clone(IStream** clone)
{
    // The output is cleared even though cloning is not supported, so the caller never holds an
    // uninitialised pointer.
    if (clone)
        *clone = nullptr;
    return E_NOTIMPL;
}

// On every failure after the stream check, *stream is null. A template stream and an empty path
// are refused.
HRESULT SHCreateStreamOnFileEx(const wchar_t* path, DWORD mode, DWORD, BOOL create, IStream* templateStream,
                               IStream** stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    if (!path || !*path || templateStream)
        return E_INVALIDARG;

    int flags = O_CLOEXEC;
    switch (mode & AccessMask) {
    case STGM_READ:
        flags |= O_RDONLY;
        break;
    case STGM_WRITE:
        flags |= O_WRONLY;
        break;
    case STGM_READWRITE:
        flags |= O_RDWR;
        break;
    default:
        return E_INVALIDARG;
    }
    // STGM_CREATE takes precedence and empties an existing file. With create alone, O_EXCL makes
    // an existing file an error, which ResultFromErrno maps to ErrorFileExists. With neither, the
    // file must already exist.
    if (mode & STGM_CREATE)
        flags |= O_CREAT | O_TRUNC;
    else if (create)
        flags |= O_CREAT | O_EXCL;

    std::string utf8;
    if (!PathToUtf8(path, &utf8))
        return HRESULT_FROM_WIN32(ErrorInvalidName);
    UniqueFd file(::open(utf8.c_str(), flags, 0666));
    if (!file)
        return ResultFromErrno(errno);
    struct stat info;
    // Linux lets a directory be opened read-only, so it has to be turned away here; opening one
    // for writing already fails with EISDIR and gives the same result.
    if (::fstat(file.Get(), &info) != 0 || S_ISDIR(info.st_mode))
        return E_ACCESSDENIED;
    ComPtr<FileStream> created = MakeComObject<FileStream>(std::move(file), std::wstring(path), mode);
    if (!created)
        return E_OUTOFMEMORY;
    *stream = created.Detach();
    return S_OK;
}

HRESULT SHCreateStreamOnFile(const wchar_t* path, DWORD mode, IStream** stream)
{
    // When the create argument is true STGM_CREATE is set as well, so the O_EXCL branch is never
    // reached from here.
    return SHCreateStreamOnFileEx(path, mode, 0, (mode & STGM_CREATE) != 0, nullptr, stream);
}

HRESULT SHCreateStreamOnFileW(const wchar_t* path, DWORD mode, IStream** stream)
{
    return SHCreateStreamOnFile(path, mode, stream);
}
