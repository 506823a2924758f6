#pragma once
// Filters, pins and their enumerators, the reference clock and quality control, with
// their Windows identifiers and slot orders.
#include "platform/com/Unknown.h"
#include "platform/dshow/core/Types.h"
#include "platform/kernel/Handle.h"

struct IEnumPins;
struct IEnumMediaTypes;
struct IReferenceClock;

struct IPersist : IUnknown {
    static constexpr GUID Iid = MakeGuid("0000010C-0000-0000-C000-000000000046");
    virtual HRESULT GetClassID(CLSID* classId) = 0;
};

struct IMediaFilter : IPersist {
    static constexpr GUID Iid = MakeGuid("56A86899-0AD4-11CE-B03A-0020AF0BA770");
    using Base = IPersist;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    // start: the reference time at which stream time 0 plays.
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

struct IBaseFilter : IMediaFilter {
    static constexpr GUID Iid = MakeGuid("56A86895-0AD4-11CE-B03A-0020AF0BA770");
    using Base = IMediaFilter;
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    // The graph calls this with itself and the filter's name when it adds the filter,
    // with null when it removes it; the filter keeps no reference to the graph.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
    virtual HRESULT QueryVendorInfo(LPWSTR* vendorInfo) = 0;
};

struct IPin : IUnknown {
    static constexpr GUID Iid = MakeGuid("56A86891-0AD4-11CE-B03A-0020AF0BA770");
    // Called on an output pin; a null type lets the pins choose.
    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) = 0;
    // Called on an input pin by the output pin that connects to it.
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    virtual HRESULT QueryId(LPWSTR* id) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
    virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

struct IEnumPins : IUnknown {
    static constexpr GUID Iid = MakeGuid("56A86892-0AD4-11CE-B03A-0020AF0BA770");
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** clone) = 0;
};

// Next hands out types made with CreateMediaType; the caller frees them with
// DeleteMediaType.
struct IEnumMediaTypes : IUnknown {
    static constexpr GUID Iid = MakeGuid("89C31040-846B-11CE-97D3-00AA0055595A");
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** clone) = 0;
};

struct IEnumFilters : IUnknown {
    static constexpr GUID Iid = MakeGuid("56A86893-0AD4-11CE-B03A-0020AF0BA770");
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** clone) = 0;
};

// Advise requests signal a local event (AdviseTime) or release a semaphore-like event
// once per period (AdvisePeriodic).
struct IReferenceClock : IUnknown {
    static constexpr GUID Iid = MakeGuid("56A86897-0AD4-11CE-B03A-0020AF0BA770");
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
    virtual HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HANDLE event, DWORD_PTR* cookie) = 0;
    virtual HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HANDLE semaphore,
                                   DWORD_PTR* cookie) = 0;
    virtual HRESULT Unadvise(DWORD_PTR cookie) = 0;
};

struct IQualityControl : IUnknown {
    static constexpr GUID Iid = MakeGuid("56A868A5-0AD4-11CE-B03A-0020AF0BA770");
    virtual HRESULT Notify(IBaseFilter* self, Quality quality) = 0;
    virtual HRESULT SetSink(IQualityControl* sink) = 0;
};

struct IAMFilterMiscFlags : IUnknown {
    static constexpr GUID Iid = MakeGuid("2DD74950-A890-11D1-ABE8-00A0C905F375");
    virtual ULONG GetMiscFlags() = 0;
};
