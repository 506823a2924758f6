#pragma once
// The byte stream under a pull-mode source: one per source filter, owned by it. A
// read is positioned with SetPointer and done with Read while the caller holds the
// stream's own lock, so reads from two threads never interleave.
#include "platform/com/HResult.h"
#include "platform/kernel/CriticalSection.h"

// A read whose data follow a discontinuity.
inline constexpr HRESULT OLE_S_FIRST = 0x00040000;

class AsyncStream {
public:
    virtual ~AsyncStream() = default;
    // S_OK when the position is accepted; any other code refuses it.
    virtual HRESULT SetPointer(LONGLONG position) = 0;
    // Reads at the current position and advances it; OLE_S_FIRST after a discontinuity.
    virtual HRESULT Read(BYTE* buffer, DWORD count, BOOL aligned, DWORD* countRead) = 0;
    // The total length; available (may be null) is what can be read now, which is less
    // than the total while the source is still arriving.
    virtual LONGLONG Size(LONGLONG* available = nullptr) = 0;
    // A power of two.
    virtual DWORD Alignment() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// A stream read at any byte (alignment 1) whose lock is a critical section of its own,
// which its methods take again while the caller holds it.
class LockedAsyncStream : public AsyncStream {
public:
    DWORD Alignment() override { return 1; }
    void Lock() override { lock_.Enter(); }
    void Unlock() override { lock_.Leave(); }

protected:
    CriticalSection lock_;
};
