/*
 * Passes bytes from a writing thread to a blocking reader through a queue of chunks. The lock
 * guards the chunks and the flags, while the event only tells a waiting reader to look again. Read
 * copies under the lock, announces that it will wait, and then waits outside the lock so that the
 * writer can get in. Closing is final: it drops the data, and later appends are ignored.
 */
#include "upnp/soap/SoapPipeStream.h"

#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr DWORD WaitSliceMs = 50;
// The reader returns once it has more than this many bytes.
constexpr std::size_t EnoughBytes = 2;
}

// The event resets itself when a wait succeeds and starts unsignalled, so each signal releases one
// wait.
SoapPipeStream::SoapPipeStream(SoapPipeOwner* owner)
        : owner_(owner),
          dataEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{}

SoapPipeStream::~SoapPipeStream() = default;

HRESULT SoapPipeStream::Append(const void* bytes, std::size_t count, bool end)
{
    CriticalSectionLock hold(lock_);
    if (closed_)
        return S_OK;
    const BYTE* source = static_cast<const BYTE*>(bytes);
    // The free room of the last chunk is filled before a new one is made. With 1000 of 1024 bytes
    // used, appending 100 puts 24 here and 76 into a new chunk.
    if (count != 0 && !chunks_.empty()) {
        Chunk& last = chunks_.back();
        std::size_t room = std::min(count, last.capacity - last.written);
        std::memcpy(last.buffer.get() + last.written, source, room);
        last.written += room;
        source += room;
        count -= room;
    }
    if (count != 0) {
        Chunk chunk;
        chunk.capacity = std::max(count, MinimumChunk);
        chunk.buffer.reset(new (std::nothrow) BYTE[chunk.capacity]);
        if (!chunk.buffer) {
            // Close enters the lock this thread already holds, so the lock has to allow recursive
            // entry.
            Close();
            return E_OUTOFMEMORY;
        }
        std::memcpy(chunk.buffer.get(), source, count);
        chunk.written = count;
        try {
            chunks_.push_back(std::move(chunk));
        } catch (const std::bad_alloc&) {
            Close();
            return E_OUTOFMEMORY;
        }
    }
    end_ = end;
    WakeReader();
    return S_OK;
}

void SoapPipeStream::WakeReader()
{
    // Only a reader that is about to wait needs the event; sparing the signal otherwise
    // saves a system call per append.
    if (readerWaiting_)
        SetEvent(dataEvent_.Get());
}

void SoapPipeStream::Close()
{
    CriticalSectionLock hold(lock_);
    if (closed_)
        return;
    chunks_.clear();
    end_ = true;
    closed_ = true;
    SetEvent(dataEvent_.Get());
}

void SoapPipeStream::MarkEnd()
{
    CriticalSectionLock hold(lock_);
    if (closed_)
        return;
    end_ = true;
    // Signals even when no reader waits. The event then stays set and ends the next wait early,
    // which is harmless because Read checks the state again after every wake.
    SetEvent(dataEvent_.Get());
}

std::deque<std::size_t> SoapPipeStream::ChunkCapacities()
{
    CriticalSectionLock hold(lock_);
    std::deque<std::size_t> capacities;
    for (const Chunk& chunk : chunks_)
        capacities.push_back(chunk.capacity);
    return capacities;
}

bool SoapPipeStream::OwnerCancelled()
{
    return owner_ && owner_->IsCancelled();
}

std::size_t SoapPipeStream::CopyOut(BYTE* buffer, std::size_t wanted)
{
    std::size_t copied = 0;
    while (copied < wanted && !chunks_.empty()) {
        Chunk& head = chunks_.front();
        std::size_t count = std::min(wanted - copied, head.written - head.readOffset);
        std::memcpy(buffer + copied, head.buffer.get() + head.readOffset, count);
        head.readOffset += count;
        copied += count;
        if (head.readOffset < head.written)
            break;
        // A chunk read to its end but not yet full stays in the queue, because Append writes into
        // its remaining room. The next call continues at readOffset.
        if (head.written < head.capacity)
            break;
        chunks_.pop_front();
    }
    return copied;
}

HRESULT SoapPipeStream::Read(void* buffer, ULONG size, ULONG* read)
{
    ULONG ignored = 0;
    ULONG& total = read ? *read : ignored;
    total = 0;
    if (size == 0)
        return S_OK;
    for (;;) {
        if (OwnerCancelled())
            Close();
        {
            CriticalSectionLock hold(lock_);
            // The total carries over from one wait to the next: if one byte was copied before
            // waiting, the next copy goes in behind it with the wanted size reduced by one.
            total += static_cast<ULONG>(CopyOut(static_cast<BYTE*>(buffer) + total, size - total));
            if (closed_)
                return E_ABORT;
            if (total > EnoughBytes || total == size || end_)
                return total == 0 ? S_FALSE : S_OK;
            // Set under the same lock that covers the copy, so an append that comes after the
            // check sees the flag and signals. Set after unlocking, it could be missed and the
            // reader would sleep on with data present.
            readerWaiting_ = true;
        }
        for (;;) {
            DWORD waited = WaitForSingleObject(dataEvent_.Get(), WaitSliceMs);
            if (waited == WAIT_OBJECT_0) {
                CriticalSectionLock hold(lock_);
                readerWaiting_ = false;
                break;
            }
            // A plain timeout only repeats the wait. A failed wait or a cancelled owner closes the
            // pipe, so the writer's later bytes are dropped instead of piling up.
            if (waited != WAIT_TIMEOUT || OwnerCancelled()) {
                Close();
                return E_ABORT;
            }
        }
    }
}

HRESULT SoapPipeStream::Write(const void* buffer, ULONG size, ULONG* written)
{
    HRESULT hr = Append(buffer, size, false);
    if (written)
        *written = SUCCEEDED(hr) ? size : 0;
    return hr;
}

HRESULT SoapPipeStream::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_ISequentialStream && riid != IID_IStream)
        return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IStream*>(this);
    return S_OK;
}

ULONG SoapPipeStream::AddRef()
{
    return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG SoapPipeStream::Release()
{
    return refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
}
