#pragma once
// An in-memory byte pipe with a stream face: one thread appends a SOAP body (or a Result
// text) while a SAX reader on another thread reads it, blocking until more bytes, the end,
// a close or its owner's cancellation.
//
// Bytes go into chunks of at least 1024 bytes; a chunk read out completely is freed only
// once it is full, a partly filled one stays for the writer. Read returns as soon as more
// than two bytes are copied, the request is filled or the end flag is set (S_FALSE when
// nothing was copied); E_ABORT once the pipe is closed or the owner reports itself
// cancelled, which the reader asks before copying and after every 50 ms of waiting.
// The pipe is embedded in its owner: its reference count reaching zero deletes nothing.
#include "platform/com/StreamDefaults.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/kernel/Handle.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>

// What a waiting reader asks whether to give up.
class SoapPipeOwner {
public:
    virtual BOOL IsCancelled() = 0;

protected:
    ~SoapPipeOwner() = default;
};

class SoapPipeStream final : public StreamDefaults {
public:
    static constexpr std::size_t MinimumChunk = 1024;

    // owner may be null (nothing to ask).
    explicit SoapPipeStream(SoapPipeOwner* owner);
    ~SoapPipeStream();
    SoapPipeStream(const SoapPipeStream&) = delete;
    SoapPipeStream& operator=(const SoapPipeStream&) = delete;

    // Adds the bytes and stores the end flag (the last append's flag counts), waking the
    // reader. Dropped once the pipe is closed. A chunk that cannot be allocated closes the
    // pipe, so that the reader fails instead of reading a body with a hole: E_OUTOFMEMORY.
    HRESULT Append(const void* bytes, std::size_t count, bool end);
    // Frees every chunk and wakes the reader, which then fails with E_ABORT. Only the first
    // call does anything.
    void Close();
    // Marks the end of the data unless the pipe is closed.
    void MarkEnd();
    // The chunk capacities in order, for checking the layout.
    std::deque<std::size_t> ChunkCapacities();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    // Appends without the end flag; all bytes count as written.
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;

private:
    struct Chunk {
        std::unique_ptr<BYTE[]> buffer;
        std::size_t capacity = 0;
        std::size_t written = 0;
        std::size_t readOffset = 0;
    };

    bool OwnerCancelled();
    // Signals the data event when a reader waits for it; under the lock.
    void WakeReader();
    // Copies what is there; stops at a read-out chunk that still has room.
    std::size_t CopyOut(BYTE* buffer, std::size_t wanted);

    SoapPipeOwner* owner_;
    std::atomic<ULONG> refCount_{0};
    CriticalSection lock_;
    std::deque<Chunk> chunks_;
    bool closed_ = false;
    bool end_ = false;
    // A reader found too little and waits (or is about to wait) for the data event.
    bool readerWaiting_ = false;
    UniqueHandle dataEvent_;
};
