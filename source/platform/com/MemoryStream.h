#pragma once
// A read-only stream over one block of memory. The block is either the stream's own
// copy (freed with the stream) or borrowed from the creator, who keeps it alive for
// the stream's life and frees it afterwards; the stream never frees a borrowed block.
// A lock guards the read position, so threads that share one stream never tear it.
#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/com/Stream.h"

class MemoryStream : public ComObject<IStream> {
public:
    // An empty stream with one reference; E_POINTER for a null out-pointer,
    // E_OUTOFMEMORY when it cannot be allocated.
    static HRESULT Create(IStream** stream);
    // A stream over its own copy of the bytes.
    static HRESULT Create(std::span<const BYTE> bytes, IStream** stream);
    // A stream that takes over the bytes without copying them.
    static HRESULT Create(std::vector<BYTE>&& bytes, IStream** stream);
    // A stream over a block that the caller lends and keeps alive.
    static HRESULT CreateBorrowed(std::span<const BYTE> bytes, IStream** stream);

    MemoryStream(std::vector<BYTE> owned, std::span<const BYTE> borrowed);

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
    // A new stream with its own copy of the whole block, at position 0.
    HRESULT Clone(IStream** clone) override;

private:
    static HRESULT Make(std::vector<BYTE> owned, std::span<const BYTE> borrowed, IStream** stream);

    std::mutex lock_;
    std::vector<BYTE> owned_;
    std::span<const BYTE> block_;
    size_t position_ = 0;
};
