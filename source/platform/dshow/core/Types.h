#pragma once
// The graph layer's plain records with their Windows layouts: times, media types,
// allocator properties, filter and pin information, sample properties.
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/window/WindowTypes.h"

#include <cstdint>

struct IUnknown;
struct IBaseFilter;
struct IFilterGraph;
struct IPin;

// Signed 100-ns units (10,000,000 a second).
using REFERENCE_TIME = LONGLONG;
inline constexpr REFERENCE_TIME UNITS = 10000000;
inline constexpr REFERENCE_TIME MILLISECONDS = UNITS / 1000;

// A media type: what flows over one pin connection. The format block belongs to the
// holder (CoTaskMemAlloc'ed); cbFormat is its size in bytes.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};
// 72 bytes with 32-bit pointers; its two pointers make it 88 here, as on 64-bit Windows.
static_assert(sizeof(AM_MEDIA_TYPE) == 88);

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

inline constexpr int MAX_FILTER_NAME = 128;
inline constexpr int MAX_PIN_NAME = 128;

// The graph holds a reference in pGraph when it is not null.
struct FILTER_INFO {
    wchar_t achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;
};

// pFilter holds a reference.
struct PIN_INFO {
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    wchar_t achName[MAX_PIN_NAME];
};

// Flags of a sample's dwSampleFlags.
enum : DWORD {
    AM_SAMPLE_SPLICEPOINT = 0x01,
    AM_SAMPLE_PREROLL = 0x02,
    AM_SAMPLE_DATADISCONTINUITY = 0x04,
    AM_SAMPLE_TYPECHANGED = 0x08,
    AM_SAMPLE_TIMEVALID = 0x10,
    AM_SAMPLE_TIMEDISCONTINUITY = 0x40,
    AM_SAMPLE_FLUSH_ON_PAUSE = 0x80,
    AM_SAMPLE_STOPVALID = 0x100,
    AM_SAMPLE_ENDOFSTREAM = 0x200,
};

struct AM_SAMPLE2_PROPERTIES {
    DWORD cbData;
    DWORD dwTypeSpecificFlags;
    DWORD dwSampleFlags;
    LONG lActual;
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStreamId;
    AM_MEDIA_TYPE* pMediaType;
    BYTE* pbBuffer;
    LONG cbBuffer;
};

// Flags of IMemAllocator::GetBuffer.
enum : DWORD {
    AM_GBF_PREVFRAMESKIPPED = 1,
    AM_GBF_NOTASYNCPOINT = 2,
    AM_GBF_NOWAIT = 4,
    AM_GBF_NODDSURFACELOCK = 8,
};

enum QualityMessageType { Famine = 0, Flood = 1 };

// Late is how late the sample was (100-ns units, negative when early); Proportion is
// the share of the data to send, in thousandths.
struct Quality {
    QualityMessageType Type;
    LONG Proportion;
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
};

using DWORD_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
