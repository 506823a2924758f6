/*
 * Serves reads from a fixed run of bytes, seen through block_ whether the stream owns them or
 * borrows them. The factories end in Make, which builds the object and hands its first reference
 * to the caller. Only position_ changes after construction, so Read and Seek take the lock while
 * Stat and Clone do without it. The calls that would change, copy out or lock the content answer
 * E_NOTIMPL.
 */
#include "platform/com/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

// owned_ is declared before block_ and so is set first. The span must come from the member,
// because the parameter is empty after the move.
MemoryStream::MemoryStream(Block owned, std::span<const BYTE> borrowed)
        : owned_(std::move(owned)),
          block_(owned_ ? std::span<const BYTE>(*owned_) : borrowed)
{}

HRESULT MemoryStream::Make(Block owned, std::span<const BYTE> borrowed, IStream** stream)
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
    // Checked and cleared here as well as in Make, since copying the bytes can fail before Make is
    // reached.
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    try {
        // The temporary vector selects the rvalue overload, so the bytes are copied once only.
        return Create(std::vector<BYTE>(bytes.begin(), bytes.end()), stream);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MemoryStream::Create(std::vector<BYTE>&& bytes, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    try {
        return Make(std::make_shared<const std::vector<BYTE>>(std::move(bytes)), {}, stream);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MemoryStream::CreateFromStream(IStream* source, IStream** stream)
{
    if (!source || !stream)
        return E_POINTER;
    *stream = nullptr;
    // ReadWholeStream sizes its buffer for the whole stream but reads from the current position,
    // so without this rewind a source already partly read would come up short and fail.
    HRESULT hr = source->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        return hr;
    std::vector<BYTE> bytes;
    hr = ReadWholeStream(source, &bytes);
    if (FAILED(hr))
        return hr;
    return Create(std::move(bytes), stream);
}

HRESULT ReadWholeStream(IStream* stream, std::vector<BYTE>* bytes)
{
    if (!stream || !bytes)
        return E_POINTER;
    STATSTG statistics{};
    HRESULT hr = stream->Stat(&statistics, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    // Read counts in ULONG, so a larger size would be cut short by the cast below.
    if (statistics.cbSize.QuadPart > std::numeric_limits<ULONG>::max())
        return E_OUTOFMEMORY;
    const auto size = static_cast<ULONG>(statistics.cbSize.QuadPart);
    try {
        bytes->assign(size, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // A stream may give fewer bytes than asked at a time; one that gives none has ended.
    for (ULONG filled = 0; filled < size;) {
        ULONG read = 0;
        hr = stream->Read(bytes->data() + filled, size - filled, &read);
        if (FAILED(hr))
            return hr;
        // Without this check a stream shorter than its stated size would keep the loop running for
        // ever.
        if (read == 0)
            return E_FAIL;
        filled += read;
    }
    return S_OK;
}

HRESULT MemoryStream::CreateBorrowed(std::span<const BYTE> bytes, IStream** stream)
{
    return Make({}, bytes, stream);
}

HRESULT MemoryStream::QueryInterface(REFIID riid, void** object)
{
    // Refused before the base class is asked, with the out-pointer cleared as COM expects of a
    // failed query.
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
    // position_ never passes the block's end, so the subtraction cannot wrap. With 10 bytes and
    // position 8, a request for 5 gives 2 and S_OK; the next gives 0 and S_FALSE.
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
    // An origin other than these two counts from the start.
    if (origin == STREAM_SEEK_CUR)
        base = static_cast<LONGLONG>(position_);
    else if (origin == STREAM_SEEK_END)
        base = size;
    // Clamped to the block at both ends; a sum that would overflow lands at an end.
    LONGLONG target = 0;
    // In a block of 10 at position 4, a move of -6 lands at 0 and a move of 20 at 10. Read relies
    // on this range.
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
    // Sharing copies only the pointer. A stream made empty has no owned block either, so its clone
    // takes the copying path with zero bytes.
    return owned_ ? Make(owned_, {}, clone) : Create(block_, clone);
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
