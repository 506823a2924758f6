#pragma once
// The growable memory stream that CreateStreamOnHGlobal(nullptr, ...) gives: the bytes
// live as long as the last stream over them (clones share them, each with its own
// position). Sizes stay below 4 GiB, as with a global memory block.
#include "platform/com/ComObject.h"
#include "platform/com/Stream.h"

#include <memory>
#include <mutex>
#include <vector>

class HGlobalStream : public ComObject<IStream> {
public:
    struct Storage {
        std::mutex mutex;
        std::vector<BYTE> bytes;
    };

    explicit HGlobalStream(std::shared_ptr<Storage> storage, ULONGLONG position = 0);

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER newSize) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) override;
    HRESULT Stat(STATSTG* statistics, DWORD flags) override;
    HRESULT Clone(IStream** clone) override;

private:
    std::shared_ptr<Storage> storage_;
    ULONGLONG position_;
};
