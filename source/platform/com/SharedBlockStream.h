#pragma once
// A read-only stream over one immutable block of bytes that its clones share: a clone
// costs no copy, and every clone starts at the start of the data whatever the position
// of the stream it came from. The block is freed with the last stream over it. A lock
// guards each stream's read position.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/com/Stream.h"

class SharedBlockStream : public ComObject<IStream> {
public:
    using Block = std::shared_ptr<const std::vector<BYTE>>;

    // A stream that takes over the bytes; E_POINTER for a null out-pointer,
    // E_OUTOFMEMORY when it cannot be allocated.
    static HRESULT Create(std::vector<BYTE>&& bytes, IStream** stream);
    // A stream over a copy of the whole source, read from its start (its size from its
    // statistics). E_OUTOFMEMORY when the copy cannot be had, else the read's failure;
    // a source that gives fewer bytes than its size is a failure (E_FAIL).
    static HRESULT CreateFromStream(IStream* source, IStream** stream);

    explicit SharedBlockStream(Block block);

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
    // A new stream over the same block, at the start of the data.
    HRESULT Clone(IStream** clone) override;

    // The block, for tests that check that clones share it.
    const Block& SharedBlock() const { return block_; }

private:
    static HRESULT Make(Block block, IStream** stream);

    std::mutex lock_;
    const Block block_;
    size_t position_ = 0;
};

// Reads a stream's whole size (from its statistics) from its current position into
// bytes, without rewinding. E_OUTOFMEMORY when the buffer cannot be had, else the
// read's result; fewer bytes than the size is E_FAIL.
HRESULT ReadWholeStream(IStream* stream, std::vector<BYTE>* bytes);
