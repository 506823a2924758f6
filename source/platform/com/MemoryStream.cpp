#include "platform/com/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

MemoryStream::MemoryStream(std::vector<BYTE> owned, std::span<const BYTE> borrowed)
        : owned_(std::move(owned)),
          block_(owned_.empty() ? borrowed : std::span<const BYTE>(owned_))
{}

HRESULT MemoryStream::Make(std::vector<BYTE> owned, std::span<const BYTE> borrowed, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    ComPtr<MemoryStream> created = MakeComObject<MemoryStream>(std::move(owned), borrowed);
    if (!created)
        return E_OUTOFMEMORY;
    *stream = created.Detach();
    return S_OK;
}

HRESULT MemoryStream::Create(IStream** stream)
{
    return Make({}, {}, stream);
}

HRESULT MemoryStream::Create(std::span<const BYTE> bytes, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    try {
        return Make(std::vector<BYTE>(bytes.begin(), bytes.end()), {}, stream);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MemoryStream::Create(std::vector<BYTE>&& bytes, IStream** stream)
{
    return Make(std::move(bytes), {}, stream);
}

HRESULT MemoryStream::CreateBorrowed(std::span<const BYTE> bytes, IStream** stream)
{
    return Make({}, bytes, stream);
}

HRESULT MemoryStream::QueryInterface(REFIID riid, void** object)
{
    if (riid == ISequentialStream::Iid) {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, object);
}

HRESULT MemoryStream::Read(void* buffer, ULONG size, ULONG* read)
{
    if (!buffer && size > 0)
        return E_POINTER;
    std::lock_guard guard(lock_);
    const size_t count = std::min<size_t>(size, block_.size() - position_);
    if (count > 0)
        std::memcpy(buffer, block_.data() + position_, count);
    position_ += count;
    if (read)
        *read = static_cast<ULONG>(count);
    return count == 0 && size > 0 ? S_FALSE : S_OK;
}

HRESULT MemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    std::lock_guard guard(lock_);
    const auto size = static_cast<LONGLONG>(block_.size());
    LONGLONG base = 0;
    if (origin == STREAM_SEEK_CUR)
        base = static_cast<LONGLONG>(position_);
    else if (origin == STREAM_SEEK_END)
        base = size;
    // Clamped to the block at both ends; a sum that would overflow lands at an end.
    LONGLONG target = 0;
    if (__builtin_add_overflow(base, move.QuadPart, &target))
        target = move.QuadPart > 0 ? size : 0;
    position_ = static_cast<size_t>(std::clamp<LONGLONG>(target, 0, size));
    if (newPosition)
        newPosition->QuadPart = position_;
    return S_OK;
}

HRESULT MemoryStream::Stat(STATSTG* statistics, DWORD)
{
    if (!statistics)
        return E_POINTER;
    *statistics = STATSTG{};
    statistics->cbSize.QuadPart = block_.size();
    return S_OK;
}

HRESULT MemoryStream::Clone(IStream** clone)
{
    return Create(block_, clone);
}

HRESULT MemoryStream::Write(const void*, ULONG, ULONG*)
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::SetSize(ULARGE_INTEGER)
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::Commit(DWORD)
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::Revert()
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}
HRESULT MemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}
