#include "platform/com/HGlobalStream.h"

#include "platform/com/StreamCopy.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
constexpr ULONGLONG MaxSize = 0xFFFFFFFFull;
}

HGlobalStream::HGlobalStream(std::shared_ptr<Storage> storage, ULONGLONG position)
    : m_storage(std::move(storage)), m_position(position)
{
}

HRESULT HGlobalStream::Read(void* buffer, ULONG size, ULONG* read)
{
    if (read)
        *read = 0;
    if (!buffer)
        return STG_E_INVALIDPOINTER;
    std::lock_guard lock(m_storage->mutex);
    const auto& bytes = m_storage->bytes;
    ULONG count = 0;
    if (m_position < bytes.size())
        count = static_cast<ULONG>(std::min<ULONGLONG>(size, bytes.size() - m_position));
    if (count > 0)
        std::memcpy(buffer, bytes.data() + m_position, count);
    m_position += count;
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
    std::lock_guard lock(m_storage->mutex);
    auto& bytes = m_storage->bytes;
    ULONGLONG end = m_position + size;
    if (end > MaxSize)
        return STG_E_MEDIUMFULL;
    try
    {
        if (end > bytes.size())
            bytes.resize(end);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    if (size > 0)
        std::memcpy(bytes.data() + m_position, buffer, size);
    m_position = end;
    if (written)
        *written = size;
    return S_OK;
}

HRESULT HGlobalStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    std::lock_guard lock(m_storage->mutex);
    LONGLONG base = 0;
    switch (origin)
    {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<LONGLONG>(m_position);
        break;
    case STREAM_SEEK_END:
        base = static_cast<LONGLONG>(m_storage->bytes.size());
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // Both terms stay within +-2^63 only when checked first.
    if ((move.QuadPart < 0 && move.QuadPart < -base) ||
        (move.QuadPart > 0 && static_cast<ULONGLONG>(move.QuadPart) > MaxSize - static_cast<ULONGLONG>(base)))
        return STG_E_INVALIDFUNCTION;
    m_position = static_cast<ULONGLONG>(base + move.QuadPart);
    if (newPosition)
        newPosition->QuadPart = m_position;
    return S_OK;
}

HRESULT HGlobalStream::SetSize(ULARGE_INTEGER newSize)
{
    if (newSize.QuadPart > MaxSize)
        return STG_E_INVALIDFUNCTION;
    std::lock_guard lock(m_storage->mutex);
    try
    {
        m_storage->bytes.resize(newSize.QuadPart);
    }
    catch (const std::bad_alloc&)
    {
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

HRESULT HGlobalStream::Stat(STATSTG* statistics, DWORD)
{
    if (!statistics)
        return STG_E_INVALIDPOINTER;
    std::lock_guard lock(m_storage->mutex);
    *statistics = STATSTG{};
    statistics->type = STGTY_STREAM;
    statistics->cbSize.QuadPart = m_storage->bytes.size();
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
        std::lock_guard lock(m_storage->mutex);
        position = m_position;
    }
    ComPtr<HGlobalStream> copy = MakeComObject<HGlobalStream>(m_storage, position);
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
    if (global)
        return E_INVALIDARG;
    std::shared_ptr<HGlobalStream::Storage> storage;
    try
    {
        storage = std::make_shared<HGlobalStream::Storage>();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    ComPtr<HGlobalStream> created = MakeComObject<HGlobalStream>(std::move(storage));
    if (!created)
        return E_OUTOFMEMORY;
    *stream = created.Detach();
    return S_OK;
}
