#pragma once
// The Windows Media reader as its callers see it: the reader, its callbacks, the
// formats of its outputs and the buffers it hands out. The advanced and header faces
// are declared beside the installed reader (WindowsMediaInterfaces.h).
#include "platform/dshow/core/Types.h"
#include "platform/dshow/installed/WindowsMediaInterfaces.h"

// The same fields in the same order as AM_MEDIA_TYPE, so a reader's type is a graph's
// type; its format block follows the record in GetMediaType's buffer.
using WM_MEDIA_TYPE = AM_MEDIA_TYPE;

enum WMT_STATUS : DWORD {
    WMT_OPENED = 1,
    WMT_EOF = 4,
    WMT_LOCATING = 7,
    WMT_STARTED = 11,
    WMT_STOPPED = 12,
    WMT_CLOSED = 13,
};

// Sample flags of OnSample.
inline constexpr DWORD WM_SF_CLEANPOINT = 0x1;
inline constexpr DWORD WM_SF_DISCONTINUITY = 0x2;

// WMCreateReader's rights: playback.
inline constexpr DWORD WMT_RIGHT_PLAYBACK = 0x1;

struct INSSBuffer : IUnknown {
    static constexpr GUID Iid = MakeGuid("9C5E2A44-7B3D-4F18-A6C2-3E8D1B5F7A01");
    virtual HRESULT GetLength(DWORD* length) = 0;
    // E_INVALIDARG beyond the maximum length.
    virtual HRESULT SetLength(DWORD length) = 0;
    virtual HRESULT GetMaxLength(DWORD* length) = 0;
    virtual HRESULT GetBuffer(BYTE** buffer) = 0;
    virtual HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
};

struct IWMMediaProps : IUnknown {
    static constexpr GUID Iid = MakeGuid("9C5E2A45-7B3D-4F18-A6C2-3E8D1B5F7A01");
    // The major type.
    virtual HRESULT GetType(GUID* type) = 0;
    // With a null type, the bytes needed in *size: the record and its format block,
    // which follows it (pbFormat points there). E_INVALIDARG when *size is too small.
    virtual HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) = 0;
};

struct IWMOutputMediaProps : IWMMediaProps {
    using Base = IWMMediaProps;
    static constexpr GUID Iid = MakeGuid("9C5E2A46-7B3D-4F18-A6C2-3E8D1B5F7A01");
};

struct IWMReaderCallback : IUnknown {
    static constexpr GUID Iid = MakeGuid("9C5E2A47-7B3D-4F18-A6C2-3E8D1B5F7A01");
    virtual HRESULT OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE type, BYTE* value, void* context) = 0;
    // One decoded sample of an output; time and duration in 100-ns units.
    virtual HRESULT OnSample(DWORD output, QWORD time, QWORD duration, DWORD flags, INSSBuffer* sample,
                             void* context) = 0;
};

struct IWMReaderCallbackAdvanced : IUnknown {
    static constexpr GUID Iid = MakeGuid("9C5E2A48-7B3D-4F18-A6C2-3E8D1B5F7A01");
    virtual HRESULT OnStreamSample(WORD stream, QWORD time, QWORD duration, DWORD flags, INSSBuffer* sample,
                                   void* context) = 0;
    // Under a user clock: every sample up to this time has been delivered.
    virtual HRESULT OnTime(QWORD time, void* context) = 0;
    virtual HRESULT OnStreamSelection(WORD count, WORD* streams, int* selections, void* context) = 0;
    virtual HRESULT OnOutputPropsChanged(DWORD output, WM_MEDIA_TYPE* type, void* context) = 0;
    virtual HRESULT AllocateForStream(WORD stream, DWORD size, INSSBuffer** buffer, void* context) = 0;
    // The buffer of an output whose samples the caller allocates (SetAllocateForOutput).
    virtual HRESULT AllocateForOutput(DWORD output, DWORD size, INSSBuffer** buffer, void* context) = 0;
};

struct IWMReader : IUnknown {
    static constexpr GUID Iid = MakeGuid("9C5E2A49-7B3D-4F18-A6C2-3E8D1B5F7A01");
    // Opens on the reader's thread and reports WMT_OPENED with the result.
    virtual HRESULT Open(LPCWSTR url, IWMReaderCallback* callback, void* context) = 0;
    // Reports WMT_CLOSED.
    virtual HRESULT Close() = 0;
    virtual HRESULT GetOutputCount(DWORD* outputs) = 0;
    virtual HRESULT SetOutputProps(DWORD output, IWMOutputMediaProps* props) = 0;
    virtual HRESULT GetOutputFormatCount(DWORD output, DWORD* formats) = 0;
    virtual HRESULT GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props) = 0;
    // Delivers from start (100-ns units) and reports WMT_STARTED; duration 0 runs to
    // the end, which reports WMT_EOF.
    virtual HRESULT Start(QWORD start, QWORD duration, float rate, void* context) = 0;
    // Returns at once; WMT_STOPPED follows when delivery has ended.
    virtual HRESULT Stop() = 0;
};

struct IWMReaderNetworkConfig : IUnknown {
    static constexpr GUID Iid = MakeGuid("9C5E2A4A-7B3D-4F18-A6C2-3E8D1B5F7A01");
    // 100-ns units.
    virtual HRESULT SetBufferingTime(QWORD buffering) = 0;
};

struct IWMReaderTypeNegotiation : IUnknown {
    static constexpr GUID Iid = MakeGuid("9C5E2A4B-7B3D-4F18-A6C2-3E8D1B5F7A01");
    // S_OK when SetOutputProps would take the format.
    virtual HRESULT TryOutputProps(DWORD output, IWMOutputMediaProps* props) = 0;
};

// Maps the decoder's sample times onto the player's.
struct IWMPlayerTimestampHook : IUnknown {
    static constexpr GUID Iid = MakeGuid("28580DDA-D98E-48D0-B7AE-69E473A02825");
    virtual HRESULT MapTimestamp(REFERENCE_TIME in, REFERENCE_TIME* out) = 0;
};

// A new reader; E_INVALIDARG for rights other than playback or a certificate.
HRESULT WMCreateReader(IUnknown* certificate, DWORD rights, IWMReader** reader);
