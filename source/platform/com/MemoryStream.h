#pragma once
// A read-only stream over one block of memory. The block is either the stream's own,
// shared by its clones at no copy and freed with the last of them, or borrowed from the
// creator, who keeps it alive for the stream's life and frees it afterwards; the stream
// never frees a borrowed block, and a clone of such a stream has its own copy. A lock
// guards the read position, so threads that share one stream never tear it.
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/com/Stream.h"

class MemoryStream : public ComObject<IStream> {
public:
    using Block = std::shared_ptr<const std::vector<BYTE>>;

    // An empty stream with one reference; E_POINTER for a null out-pointer,
    // E_OUTOFMEMORY when it cannot be allocated.
    static HRESULT Create(IStream** stream);
    // A stream over its own copy of the bytes.
    static HRESULT Create(std::span<const BYTE> bytes, IStream** stream);
    // A stream that takes over the bytes without copying them.
    static HRESULT Create(std::vector<BYTE>&& bytes, IStream** stream);
    // A stream over a block that the caller lends and keeps alive.
    static HRESULT CreateBorrowed(std::span<const BYTE> bytes, IStream** stream);
    // A stream over a copy of the whole source, read from its start (its size from its
    // statistics). E_OUTOFMEMORY when the copy cannot be had, else the read's failure;
    // a source that gives fewer bytes than its size is a failure (E_FAIL).
    static HRESULT CreateFromStream(IStream* source, IStream** stream);

    MemoryStream(Block owned, std::span<const BYTE> borrowed);

    // Answers IUnknown and IStream only.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER newSize) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) override;
    // All fields zero but the size.
    HRESULT Stat(STATSTG* statistics, DWORD flags) override;
    // A new stream at position 0: over the same block when the stream owns it, else over
    // a copy of the borrowed one.
    HRESULT Clone(IStream** clone) override;

    // The owned block (none for a borrowed one), for tests that check that clones share it.
    const Block& SharedBlock() const { return owned_; }

private:
    static HRESULT Make(Block owned, std::span<const BYTE> borrowed, IStream** stream);

    std::mutex lock_;
    const Block owned_;
    std::span<const BYTE> block_;
    size_t position_ = 0;
};

// Reads a stream's whole size (from its statistics) from its current position into
// bytes, without rewinding. E_OUTOFMEMORY when the buffer cannot be had, else the
// read's result; fewer bytes than the size is E_FAIL.
HRESULT ReadWholeStream(IStream* stream, std::vector<BYTE>* bytes);
