#pragma once
// The source of video CD ".dat" files: RIFF "CDXA" files of raw 2,352-byte CD sectors
// whose 2,324-byte payloads, read back to back, form an MPEG-1 or MPEG-2 system stream.
// A pull source (AsyncReader) over CdxaReader.
//
// Positions count from the first sector whose payload is not all zero, as the size
// does: position 0 is the first byte of that payload, and the stream ends with the last
// non-empty sector, so leading and trailing empty sectors are never delivered.
#include "Lumaro/graph/filters/AsyncReader.h"
#include "platform/com/UniqueFd.h"
#include "platform/dshow/core/SourceInterfaces.h"

#include <string>

class CdxaReader final : public LockedAsyncStream {
public:
    static constexpr LONGLONG kSectorSize = 2352;
    static constexpr LONGLONG kPayloadSize = 2324;
    static constexpr LONGLONG kPayloadOffset = 24;

    // Reads the file's chunks and finds its non-empty sectors; the subtype becomes
    // MEDIASUBTYPE_MPEG2_PROGRAM when the first payload opens with an MPEG-2 pack
    // header, else MEDIASUBTYPE_MPEG1System. Without a "data" chunk the subtype stays
    // and the size is 0.
    void ParseHeader(int descriptor, GUID* subtype);

    HRESULT SetPointer(LONGLONG position) override;
    HRESULT Read(BYTE* buffer, DWORD count, BOOL aligned, DWORD* countRead) override;
    LONGLONG Size(LONGLONG* available = nullptr) override;

private:
    bool ReadPayload(LONGLONG sector, BYTE* buffer);
    bool PayloadIsEmpty(LONGLONG sector);

    int descriptor_ = -1;
    LONGLONG dataOffset_ = 0;
    LONGLONG sectors_ = 0;
    LONGLONG first_ = 0;
    LONGLONG last_ = -1;
    LONGLONG sector_ = 0;
    LONGLONG offset_ = 0;
};

class CdxaSourceFilter final : public WithInterfaces<AsyncReader, IFileSourceFilter> {
public:
    CdxaSourceFilter();
    ~CdxaSourceFilter() override;

    // E_POINTER for a null name, E_UNEXPECTED once loaded, E_FAIL when the file cannot
    // be opened. The given type (or {MEDIATYPE_Stream, MPEG-2 program}) is the start;
    // the file decides the subtype.
    HRESULT Load(LPCWSTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type) override;

private:
    CdxaReader reader_;
    UniqueFd file_;
    std::wstring fileName_;
};

// E_OUTOFMEMORY when allocation fails, CLASS_E_NOAGGREGATION with an outer object.
ComPtr<CdxaSourceFilter> CreateCdxaSourceFilter(IUnknown* outer, HRESULT* hr);
