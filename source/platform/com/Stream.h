#pragma once
// Byte streams: ISequentialStream, IStream and the two stock streams (memory and file).
#include "platform/com/Bstr.h"
#include "platform/com/Date.h"
#include "platform/com/Unknown.h"

struct LARGE_INTEGER {
    LONGLONG QuadPart;
};

struct ULARGE_INTEGER {
    ULONGLONG QuadPart;
};

struct STATSTG {
    LPOLESTR pwcsName; // task memory, null with STATFLAG_NONAME
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;

constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

constexpr DWORD STGC_DEFAULT = 0;

constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
constexpr DWORD STGM_CREATE = 0x00001000;

struct ISequentialStream : IUnknown {
    static constexpr GUID Iid = MakeGuid("0C733A30-2A1C-11CE-ADE5-00AA0044773A");

    virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;
};

struct IStream : ISequentialStream {
    static constexpr GUID Iid = MakeGuid("0000000C-0000-0000-C000-000000000046");
    using Base = ISequentialStream;

    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) = 0;
    virtual HRESULT Stat(STATSTG* statistics, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** clone) = 0;
};

inline constexpr IID IID_ISequentialStream = ISequentialStream::Iid;
inline constexpr IID IID_IStream = IStream::Iid;

using LPSTREAM = IStream*;
using HGLOBAL = void*;

// A growable stream in memory, freed with its last release. Only the form without a
// memory handle exists here: global must be null.
HRESULT CreateStreamOnHGlobal(HGLOBAL global, BOOL deleteOnRelease, IStream** stream);

// A stream over a file. STGM_READ, STGM_WRITE or STGM_READWRITE; STGM_CREATE creates or
// truncates; share modes are accepted and mean nothing here.
HRESULT SHCreateStreamOnFileEx(const wchar_t* path, DWORD mode, DWORD attributes, BOOL create, IStream* templateStream,
                               IStream** stream);
HRESULT SHCreateStreamOnFile(const wchar_t* path, DWORD mode, IStream** stream);
HRESULT SHCreateStreamOnFileW(const wchar_t* path, DWORD mode, IStream** stream);
