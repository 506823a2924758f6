/*
 * Implements a growable in-memory COM stream. The bytes and a mutex sit in a shared Storage, while
 * each stream object keeps its own position; Clone makes another object over the same Storage, so
 * clones see each other's writes but move independently. The Storage mutex guards both the bytes
 * and the positions, and methods that touch either take it first.
 */
#include "platform/com/HGlobalStream.h"

#include "platform/com/StreamCopy.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Upper limit for the stream's size and for positions set by Seek or Write.
constexpr ULONGLONG MaxSize = 0xFFFFFFFFull;
}

HGlobalStream::HGlobalStream(std::shared_ptr<Storage> storage, ULONGLONG position)
        : storage_(std::move(storage)),
          position_(position)
{}

HRESULT HGlobalStream::Read(void* buffer, ULONG size, ULONG* read)
{
    if (read)
        *read = 0;
    if (!buffer)
        return STG_E_INVALIDPOINTER;
    std::lock_guard lock(storage_->mutex);
    const auto& bytes = storage_->bytes;
    ULONG count = 0;
    // The test keeps the unsigned subtraction from wrapping when the position lies past the end;
    // such a read returns S_OK with no bytes. With 10 bytes stored and position 8, a request for 5
    // yields 2.
    if (position_ < bytes.size())
        count = static_cast<ULONG>(std::min<ULONGLONG>(size, bytes.size() - position_));
    if (count > 0)
        std::memcpy(buffer, bytes.data() + position_, count);
    position_ += count;
    if (read)
        *read = count;
    return S_OK;
}

HRESULT HGlobalStream::Write(const void* buffer, ULONG size, ULONG* written)
{
    if (written)
        *written = 0;
    if (!buffer)
        return STG_E_INVALIDPOINTER;
    std::lock_guard lock(storage_->mutex);
    auto& bytes = storage_->bytes;
    // The position is at most MaxSize, so this 64-bit sum cannot wrap before the check.
    ULONGLONG end = position_ + size;
    if (end > MaxSize)
        return STG_E_MEDIUMFULL;
    try {
        // Appending copies the bytes once, without first zeroing the new room.
        if (position_ == bytes.size()) {
            const auto* const begin = static_cast<const BYTE*>(buffer);
            bytes.insert(bytes.end(), begin, begin + size);
        } else {
            // Writing past the end fills the gap with zeros: 4 bytes at position 10 of a 6-byte
            // stream resize it to 14, and bytes 6 to 9 are zero.
            if (end > bytes.size())
                bytes.resize(end);
            if (size > 0)
                std::memcpy(bytes.data() + position_, buffer, size);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Moved only once the bytes are in place, so a failed allocation leaves the position
    // unchanged.
    position_ = end;
    if (written)
        *written = size;
    return S_OK;
}

HRESULT HGlobalStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    // Needed even for a plain seek, since position_ is guarded by it and the end depends on a size
    // that a clone may change.
    std::lock_guard lock(storage_->mutex);
    LONGLONG base = 0;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<LONGLONG>(position_);
        break;
    case STREAM_SEEK_END:
        base = static_cast<LONGLONG>(storage_->bytes.size());
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // Both terms stay within +-2^63 only when checked first.
    if ((move.QuadPart < 0 && move.QuadPart < -base)
        || (move.QuadPart > 0 && static_cast<ULONGLONG>(move.QuadPart) > MaxSize - static_cast<ULONGLONG>(base)))
        return STG_E_INVALIDFUNCTION;
    // From base 10, a move of -10 lands on 0 and -11 has been refused. A target past the end is
    // accepted; the storage grows only when something is written there.
    position_ = static_cast<ULONGLONG>(base + move.QuadPart);
    if (newPosition)
        newPosition->QuadPart = position_;
    return S_OK;
}

HRESULT HGlobalStream::SetSize(ULARGE_INTEGER newSize)
{
    if (newSize.QuadPart > MaxSize)
        return STG_E_INVALIDFUNCTION;
    std::lock_guard lock(storage_->mutex);
    try {
        // No position is adjusted, neither this stream's nor a clone's, so after shrinking one may
        // lie past the end.
        storage_->bytes.resize(newSize.QuadPart);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT HGlobalStream::CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written)
{
    return CopyStreamRange(this, target, size, read, written);
}

HRESULT HGlobalStream::Commit(DWORD)
{
    return S_OK;
}

HRESULT HGlobalStream::Revert()
{
    // Writes take effect at once and none are kept pending, so there is nothing to roll back.
    return S_OK;
}

HRESULT HGlobalStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return STG_E_INVALIDFUNCTION;
}

HRESULT HGlobalStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return STG_E_INVALIDFUNCTION;
}

// The flags are ignored because the stream has no name; pwcsName stays null and the caller has
// nothing to free.
HRESULT HGlobalStream::Stat(STATSTG* statistics, DWORD)
{
    if (!statistics)
        return STG_E_INVALIDPOINTER;
    std::lock_guard lock(storage_->mutex);
    *statistics = STATSTG{};
    statistics->type = STGTY_STREAM;
    statistics->cbSize.QuadPart = storage_->bytes.size();
    statistics->grfMode = STGM_READWRITE;
    return S_OK;
}

HRESULT HGlobalStream::Clone(IStream** clone)
{
    if (!clone)
        return STG_E_INVALIDPOINTER;
    *clone = nullptr;
    ULONGLONG position;
    {
        // Takes a consistent snapshot of the position, and the lock is released before the new
        // object is allocated. The copy starts at this position and then goes its own way.
        std::lock_guard lock(storage_->mutex);
        position = position_;
    }
    ComPtr<HGlobalStream> copy = MakeComObject<HGlobalStream>(storage_, position);
    if (!copy)
        return E_OUTOFMEMORY;
    *clone = copy.Detach();
    return S_OK;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL global, BOOL, IStream** stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    // Existing memory handles are not accepted; each stream starts with fresh Storage of its own.
    if (global)
        return E_INVALIDARG;
    std::shared_ptr<HGlobalStream::Storage> storage;
    // make_shared reports lack of memory by throwing, which must not cross the COM boundary, while
    // MakeComObject's result is tested for null below.
    try {
        storage = std::make_shared<HGlobalStream::Storage>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ComPtr<HGlobalStream> created = MakeComObject<HGlobalStream>(std::move(storage));
    if (!created)
        return E_OUTOFMEMORY;
    *stream = created.Detach();
    return S_OK;
}
