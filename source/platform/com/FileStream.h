#pragma once
// The stream over a file that SHCreateStreamOnFile gives. The stream owns the file
// descriptor; share modes mean nothing on Linux.
#include "platform/com/ComObject.h"
#include "platform/com/Stream.h"
#include "platform/com/UniqueFd.h"

#include <string>

class FileStream : public ComObject<IStream> {
public:
    FileStream(UniqueFd file, std::wstring path, DWORD mode);

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER newSize) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) override;
    // The name is the path the stream was opened with.
    HRESULT Stat(STATSTG* statistics, DWORD flags) override;
    HRESULT Clone(IStream** clone) override;

private:
    UniqueFd file_;
    std::wstring path_;
    DWORD mode_;
};
