#pragma once
// What a Windows Media reader offers its callers beyond a source filter: its play
// mode and loading progress, and the attributes of its header. The ASF reader filter
// answers them, and so does the Windows Media reader layer.
#include <cstdint>

#include "platform/com/ComObject.h"
#include "platform/dshow/core/Types.h"

using QWORD = std::uint64_t;

enum WMT_PLAY_MODE : DWORD {
    WMT_PLAY_MODE_AUTOSELECT = 0,
    WMT_PLAY_MODE_LOCAL = 1,
    WMT_PLAY_MODE_DOWNLOAD = 2,
    WMT_PLAY_MODE_STREAMING = 3,
};

enum WMT_ATTR_DATATYPE : DWORD {
    WMT_TYPE_DWORD = 0,
    WMT_TYPE_STRING = 1,
    WMT_TYPE_BINARY = 2,
    WMT_TYPE_BOOL = 3,
    WMT_TYPE_QWORD = 4,
    WMT_TYPE_WORD = 5,
    WMT_TYPE_GUID = 6,
};

// What a reader counts of a network stream; zeros for a local file.
struct WM_READER_STATISTICS {
    DWORD cbSize;
    DWORD dwBandwidth;
    DWORD cPacketsReceived;
    DWORD cPacketsRecovered;
    DWORD cPacketsLost;
    WORD wQuality;
};

struct IWMReaderAdvanced : IUnknown {
    static constexpr GUID Iid = MakeGuid("9C5E2A41-7B3D-4F18-A6C2-3E8D1B5F7A01");
    // Whether the caller drives delivery with DeliverTime instead of the reader's clock.
    virtual HRESULT SetUserProvidedClock(BOOL userClock) = 0;
    virtual HRESULT GetUserProvidedClock(BOOL* userClock) = 0;
    // Delivers the samples up to this time (100-ns units) under a user clock.
    virtual HRESULT DeliverTime(QWORD time) = 0;
    // Whether the caller allocates the output's samples.
    virtual HRESULT SetAllocateForOutput(DWORD output, BOOL allocate) = 0;
    virtual HRESULT GetAllocateForOutput(DWORD output, BOOL* allocate) = 0;
    virtual HRESULT GetMaxOutputSampleSize(DWORD output, DWORD* size) = 0;
    // cbSize must be set to the record's size.
    virtual HRESULT GetStatistics(WM_READER_STATISTICS* statistics) = 0;
};

struct IWMReaderAdvanced2 : IWMReaderAdvanced {
    using Base = IWMReaderAdvanced;
    static constexpr GUID Iid = MakeGuid("9C5E2A42-7B3D-4F18-A6C2-3E8D1B5F7A01");
    virtual HRESULT GetPlayMode(WMT_PLAY_MODE* mode) = 0;
    // Percent of the buffer filled, and the time buffering has left (100-ns units; 0
    // when there is nothing to report).
    virtual HRESULT GetBufferProgress(DWORD* percent, QWORD* buffering) = 0;
    // Percent downloaded, the bytes downloaded and the time the download has left.
    virtual HRESULT GetDownloadProgress(DWORD* percent, QWORD* bytes, QWORD* download) = 0;
    // The protocol's name into the buffer of *length characters; with a null buffer,
    // the length needed.
    virtual HRESULT GetProtocolName(wchar_t* name, DWORD* length) = 0;
    // Ends a pending open or buffering.
    virtual HRESULT StopBuffering() = 0;
    // A named setting of one output ("EnableDiscreteOutput", "SpeakerConfig").
    virtual HRESULT SetOutputSetting(DWORD output, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                     WORD length) = 0;
};

struct IWMHeaderInfo : IUnknown {
    static constexpr GUID Iid = MakeGuid("9C5E2A43-7B3D-4F18-A6C2-3E8D1B5F7A01");
    // The attributes of a stream (0: the file's).
    virtual HRESULT GetAttributeCount(WORD stream, WORD* attributes) = 0;
    // With a null name or value, their lengths (characters with the terminator, bytes);
    // E_INVALIDARG when a length is too small.
    virtual HRESULT GetAttributeByIndex(WORD index, WORD* stream, wchar_t* name, WORD* nameLength,
                                        WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) = 0;
    // With a null value, its length in bytes; E_INVALIDARG when *length is too small,
    // E_FAIL without such an attribute.
    virtual HRESULT GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                       WORD* length) = 0;
};
