#include "common/SharedMemoryQueue.h"

#include "platform/kernel/FileHandle.h"
#include "platform/text/Utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr wchar_t MutexPrefix[] = L"LumaroSharedMutex";
constexpr wchar_t MappingPrefix[] = L"LumaroSharedMemoryQueue";

bool WriteZeros(int descriptor, std::size_t bytes)
{
    const char zeros[SharedQueueBlockSize] = {};
    std::size_t written = 0;
    while (written < bytes) {
        const ssize_t result = pwrite(descriptor, zeros + written, bytes - written, static_cast<off_t>(written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        written += static_cast<std::size_t>(result);
    }
    return true;
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

}

SharedMemoryQueue::~SharedMemoryQueue()
{
    Close();
}

HRESULT SharedMemoryQueue::Open(std::wstring_view blockPath, DWORD lockWait)
{
    Close();
    path.assign(blockPath);
    mutex.emplace(MakeObjectNameFromPath(MutexPrefix, path));

    const HRESULT waited = mutex->Wait(lockWait);
    if (FAILED(waited))
        return waited;
    MutexGuard guard(&*mutex);

    SecurityAttributes security;
    HRESULT hr = OpenBlockFile(security);
    if (SUCCEEDED(hr))
        hr = MapBlock(security);
    return hr;
}

HRESULT SharedMemoryQueue::OpenBlockFile(SecurityAttributes& security)
{
    const std::string path8 = WideToUtf8(path);
    bool created = true;
    int descriptor = open(path8.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, OWNER_ONLY_FILE_MODE);
    if (descriptor < 0 && errno == EEXIST) {
        created = false;
        descriptor = open(path8.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (descriptor < 0)
        return E_FAIL;
    file.Reset(FileHandleFromDescriptor(descriptor));
    if (!file)
        return E_FAIL;

    const ObjectAccess access = AccessFromAttributes(security.Get());
    if (created) {
        // The umask would mask the mode given to open, so it is set afterwards.
        if (!ApplyAccess(descriptor, access) || !WriteZeros(descriptor, SharedQueueBlockSize)) {
            file.Reset();
            return E_FAIL;
        }
        return S_OK;
    }
    // A block file of an older version was made for every account.
    struct stat status {};
    if (fstat(descriptor, &status) == 0)
        RestrictOwnObject(descriptor, status, access);
    return S_OK;
}

HRESULT SharedMemoryQueue::MapBlock(SecurityAttributes& security)
{
    // A short file (a crash or a full disk) is grown with zeros by the mapping; a
    // longer one is used for its first bytes only.
    mapping.Reset(CreateGlobalFileMapping(file.Get(), security.Get(), PAGE_READWRITE, 0,
                                          static_cast<DWORD>(SharedQueueBlockSize),
                                          MakeObjectNameFromPath(MappingPrefix, path)));
    if (!mapping)
        return E_OUTOFMEMORY;
    void* view = MapViewOfFile(mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, SharedQueueBlockSize);
    if (view == nullptr) {
        mapping.Reset();
        return E_OUTOFMEMORY;
    }
    block = static_cast<SharedQueueBlock*>(view);
    return S_OK;
}

void SharedMemoryQueue::Close()
{
    if (block != nullptr) {
        UnmapViewOfFile(block);
        block = nullptr;
    }
    mapping.Reset();
    file.Reset();
}

GUID SharedMemoryQueue::Session() const
{
    const BYTE* bytes = block->session;
    GUID session{};
    session.Data1 = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
        | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    session.Data2 = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
    session.Data3 = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
    std::memcpy(session.Data4, bytes + 8, sizeof session.Data4);
    return session;
}

void SharedMemoryQueue::SetSession(REFGUID session)
{
    BYTE* bytes = block->session;
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(session.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) {
        bytes[4 + i] = static_cast<BYTE>(session.Data2 >> (8 * i));
        bytes[6 + i] = static_cast<BYTE>(session.Data3 >> (8 * i));
    }
    std::memcpy(bytes + 8, session.Data4, sizeof session.Data4);
}

void SharedMemoryQueue::StoreName(char16_t (&field)[SharedQueueNameUnits], std::wstring_view name)
{
    const std::u16string units = WideToUtf16(name);
    std::size_t count = std::min(units.size(), SharedQueueNameUnits - 1);
    // Cutting between the halves of a pair would leave a lone surrogate behind.
    if (count < units.size() && count > 0 && IsHighSurrogate(units[count - 1]))
        --count;
    std::copy_n(units.begin(), count, field);
    std::fill(field + count, field + SharedQueueNameUnits - 1, u'\0');
}

std::wstring SharedMemoryQueue::LoadName(const char16_t (&field)[SharedQueueNameUnits])
{
    const char16_t* end = std::find(field, field + SharedQueueNameUnits - 1, u'\0');
    return Utf16ToWide(std::u16string_view(field, static_cast<std::size_t>(end - field)));
}
