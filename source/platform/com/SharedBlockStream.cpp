/*
 * Serves reads from a block of bytes held by shared pointer, so several streams can use the same
 * block, each with its own position. Create and CreateFromStream turn bytes into a block and end
 * in Make, which Clone also calls with the existing block. The position is the only state that
 * changes after construction; Read and Seek take the lock for it, while Stat and Clone touch just
 * the constant block and need none. Seek keeps the position between 0 and the block's size, and
 * Read relies on that.
 */
#include "platform/com/SharedBlockStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

SharedBlockStream::SharedBlockStream(Block block) : block_(std::move(block))
{}

HRESULT SharedBlockStream::Make(Block block, IStream** stream)
{
    // The out-pointer is nulled before the allocation, so a failure leaves the caller with null.
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    ComPtr<SharedBlockStream> created = MakeComObject<SharedBlockStream>(std::move(block));
    if (!created)
        return E_OUTOFMEMORY;
    *stream = created.Detach();
    return S_OK;
}

HRESULT SharedBlockStream::Create(std::vector<BYTE>&& bytes, IStream** stream)
{
    // Allocating the shared block can throw, and the exception has to become a result code before
    // it leaves the interface.
    try {
        return Make(std::make_shared<const std::vector<BYTE>>(std::move(bytes)), stream);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT SharedBlockStream::CreateFromStream(IStream* source, IStream** stream)
{
    if (!source || !stream)
        return E_POINTER;
    *stream = nullptr;
    // The source is moved and its old position is not restored.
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
    // The read length is a ULONG: without this test a size of 4294967296 would be cut to 0 and
    // pass as an empty stream.
    if (statistics.cbSize.QuadPart > std::numeric_limits<ULONG>::max())
        return E_OUTOFMEMORY;
    const auto size = static_cast<ULONG>(statistics.cbSize.QuadPart);
    try {
        bytes->assign(size, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ULONG read = 0;
    // An empty stream succeeds without a Read call, leaving bytes empty.
    hr = size > 0 ? stream->Read(bytes->data(), size, &read) : S_OK;
    if (FAILED(hr))
        return hr;
    // The size counts the whole stream, so a 100-byte stream standing at 10 yields at most 90
    // bytes and fails.
    return read == size ? S_OK : E_FAIL;
}

HRESULT SharedBlockStream::QueryInterface(REFIID riid, void** object)
{
    // Refused by hand, since IStream names ISequentialStream as its Base and the inherited lookup
    // is meant to answer for parents.
    if (riid == ISequentialStream::Iid) {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, object);
}

HRESULT SharedBlockStream::Read(void* buffer, ULONG size, ULONG* read)
{
    if (!buffer && size > 0)
        return E_POINTER;
    std::lock_guard guard(lock_);
    // Cannot wrap below zero, because the position is at most the size.
    const size_t count = std::min<size_t>(size, block_->size() - position_);
    if (count > 0)
        std::memcpy(buffer, block_->data() + position_, count);
    position_ += count;
    if (read)
        *read = static_cast<ULONG>(count);
    // With 2 bytes left, a read of 4 returns 2 and S_OK; only the next one, which gets nothing,
    // returns S_FALSE.
    return count == 0 && size > 0 ? S_FALSE : S_OK;
}

HRESULT SharedBlockStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    std::lock_guard guard(lock_);
    const auto size = static_cast<LONGLONG>(block_->size());
    LONGLONG base = 0;
    if (origin == STREAM_SEEK_CUR)
        base = static_cast<LONGLONG>(position_);
    else if (origin == STREAM_SEEK_END)
        base = size;
    LONGLONG target = 0;
    // The base is not negative, so only a forward move can overflow, and it ends at the size.
    if (__builtin_add_overflow(base, move.QuadPart, &target))
        target = move.QuadPart > 0 ? size : 0;
    // Out-of-range targets are clamped, not refused: in 10 bytes, 5 past the end gives 10, and 20
    // back from 4 gives 0.
    position_ = static_cast<size_t>(std::clamp<LONGLONG>(target, 0, size));
    if (newPosition)
        newPosition->QuadPart = position_;
    return S_OK;
}

HRESULT SharedBlockStream::Stat(STATSTG* statistics, DWORD)
{
    if (!statistics)
        return E_POINTER;
    *statistics = STATSTG{};
    statistics->cbSize.QuadPart = block_->size();
    return S_OK;
}

HRESULT SharedBlockStream::Clone(IStream** clone)
{
    return Make(block_, clone);
}

// Streams over one block hold separate locks, so nothing here may alter the bytes.
HRESULT SharedBlockStream::Write(const void*, ULONG, ULONG*)
{
    return E_NOTIMPL;
}
HRESULT SharedBlockStream::SetSize(ULARGE_INTEGER)
{
    return E_NOTIMPL;
}
HRESULT SharedBlockStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}
HRESULT SharedBlockStream::Commit(DWORD)
{
    return E_NOTIMPL;
}
HRESULT SharedBlockStream::Revert()
{
    return E_NOTIMPL;
}
HRESULT SharedBlockStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}
HRESULT SharedBlockStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}
