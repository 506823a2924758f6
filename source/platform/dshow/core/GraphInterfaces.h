#pragma once
// The filter graph manager's faces: building (IFilterGraph, IGraphBuilder,
// IFilterGraph2, IGraphConfig's filter cache), control, events, seeking and frame
// stepping, with their Windows identifiers and slot orders.
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/dshow/core/FilterInterfaces.h"

struct IMoniker;
struct IBindCtx;
struct IGraphConfigCallback;
struct IPinConnection;

struct IFilterGraph : IUnknown {
    static constexpr GUID Iid = MakeGuid("56A8689F-0AD4-11CE-B03A-0020AF0BA770");
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    virtual HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Reconnect(IPin* pin) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
    virtual HRESULT SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
    static constexpr GUID Iid = MakeGuid("56A868A9-0AD4-11CE-B03A-0020AF0BA770");
    using Base = IFilterGraph;
    virtual HRESULT Connect(IPin* output, IPin* input) = 0;
    virtual HRESULT Render(IPin* output) = 0;
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
    virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) = 0;
    virtual HRESULT SetLogFile(DWORD_PTR file) = 0;
    virtual HRESULT Abort() = 0;
    virtual HRESULT ShouldOperationContinue() = 0;
};

struct IFilterGraph2 : IGraphBuilder {
    static constexpr GUID Iid = MakeGuid("36B73882-C2C8-11CF-8B46-00805F6CEF60");
    using Base = IGraphBuilder;
    virtual HRESULT AddSourceFilterForMoniker(IMoniker* moniker, IBindCtx* context, LPCWSTR filterName,
                                              IBaseFilter** filter) = 0;
    virtual HRESULT ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT RenderEx(IPin* output, DWORD flags, DWORD* context) = 0;
};

struct IGraphConfig : IUnknown {
    static constexpr GUID Iid = MakeGuid("03A1EB8E-32BF-4245-8502-114D08A9CB88");
    virtual HRESULT Reconnect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type, IBaseFilter* usingFilter,
                              HANDLE abortEvent, DWORD flags) = 0;
    virtual HRESULT Reconfigure(IGraphConfigCallback* callback, void* context, DWORD flags, HANDLE abortEvent) = 0;
    // The cache holds filters out of the graph: a cached filter is removed from the
    // graph and keeps its reference until it leaves the cache.
    virtual HRESULT AddFilterToCache(IBaseFilter* filter) = 0;
    virtual HRESULT EnumCacheFilter(IEnumFilters** filters) = 0;
    virtual HRESULT RemoveFilterFromCache(IBaseFilter* filter) = 0;
    virtual HRESULT GetStartTime(REFERENCE_TIME* start) = 0;
    virtual HRESULT PushThroughData(IPin* output, IPinConnection* connection, HANDLE abortEvent) = 0;
    virtual HRESULT SetFilterFlags(IBaseFilter* filter, DWORD flags) = 0;
    virtual HRESULT GetFilterFlags(IBaseFilter* filter, DWORD* flags) = 0;
    virtual HRESULT RemoveFilterEx(IBaseFilter* filter, DWORD flags) = 0;
};

using OAFilterState = LONG;
using OAHWND = LONG_PTR;
using OAEVENT = LONG_PTR;
// Seconds as a double.
using REFTIME = double;

struct IMediaControl : IDispatch {
    static constexpr GUID Iid = MakeGuid("56A868B1-0AD4-11CE-B03A-0020AF0BA770");
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    // VFW_S_STATE_INTERMEDIATE while a filter has not finished its change (a renderer
    // waiting for its first sample) when the time-out ran out.
    virtual HRESULT GetState(LONG milliseconds, OAFilterState* state) = 0;
    virtual HRESULT RenderFile(BSTR file) = 0;
    virtual HRESULT AddSourceFilter(BSTR file, IDispatch** filter) = 0;
    virtual HRESULT get_FilterCollection(IDispatch** collection) = 0;
    virtual HRESULT get_RegFilterCollection(IDispatch** collection) = 0;
    // Pauses, lets the filters get ready (a renderer its first sample) and stops:
    // S_FALSE when one was not ready in time.
    virtual HRESULT StopWhenReady() = 0;
};

struct IMediaEvent : IDispatch {
    static constexpr GUID Iid = MakeGuid("56A868B6-0AD4-11CE-B03A-0020AF0BA770");
    virtual HRESULT GetEventHandle(OAEVENT* event) = 0;
    // E_ABORT when no event waits after the time-out.
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) = 0;
    // Waits for the running graph to end (EC_COMPLETE, EC_ERRORABORT or EC_USERABORT in
    // *code), without taking the event from the queue; E_ABORT after the time-out (a
    // negative one waits for ever), VFW_E_WRONG_STATE unless the graph runs.
    virtual HRESULT WaitForCompletion(LONG milliseconds, LONG* code) = 0;
    virtual HRESULT CancelDefaultHandling(LONG code) = 0;
    virtual HRESULT RestoreDefaultHandling(LONG code) = 0;
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaEventEx : IMediaEvent {
    static constexpr GUID Iid = MakeGuid("56A868C0-0AD4-11CE-B03A-0020AF0BA770");
    using Base = IMediaEvent;
    // Posts message (wParam 0, lParam instance) to the window whenever an event is
    // queued; a null window stops the posts.
    virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance) = 0;
    virtual HRESULT SetNotifyFlags(LONG flags) = 0;
    virtual HRESULT GetNotifyFlags(LONG* flags) = 0;
};

// What filters call to post an event to their graph.
struct IMediaEventSink : IUnknown {
    static constexpr GUID Iid = MakeGuid("56A868A2-0AD4-11CE-B03A-0020AF0BA770");
    virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaSeeking : IUnknown {
    static constexpr GUID Iid = MakeGuid("36B73880-C2C8-11CF-8B46-00805F6CEF60");
    virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT CheckCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT IsFormatSupported(const GUID* format) = 0;
    virtual HRESULT QueryPreferredFormat(GUID* format) = 0;
    virtual HRESULT GetTimeFormat(GUID* format) = 0;
    virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
    virtual HRESULT SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                      const GUID* sourceFormat) = 0;
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
    virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double* rate) = 0;
    virtual HRESULT GetPreroll(LONGLONG* preroll) = 0;
};

struct IMediaPosition : IDispatch {
    static constexpr GUID Iid = MakeGuid("56A868B2-0AD4-11CE-B03A-0020AF0BA770");
    virtual HRESULT get_Duration(REFTIME* duration) = 0;
    virtual HRESULT put_CurrentPosition(REFTIME position) = 0;
    virtual HRESULT get_CurrentPosition(REFTIME* position) = 0;
    virtual HRESULT get_StopTime(REFTIME* stop) = 0;
    virtual HRESULT put_StopTime(REFTIME stop) = 0;
    virtual HRESULT get_PrerollTime(REFTIME* preroll) = 0;
    virtual HRESULT put_PrerollTime(REFTIME preroll) = 0;
    virtual HRESULT put_Rate(double rate) = 0;
    virtual HRESULT get_Rate(double* rate) = 0;
    virtual HRESULT CanSeekForward(LONG* canSeek) = 0;
    virtual HRESULT CanSeekBackward(LONG* canSeek) = 0;
};

struct IVideoFrameStep : IUnknown {
    static constexpr GUID Iid = MakeGuid("E46A9787-2B71-444D-A4B5-1FAB7B708D6A");
    virtual HRESULT Step(DWORD frames, IUnknown* stepObject) = 0;
    virtual HRESULT CanStep(LONG multiple, IUnknown* stepObject) = 0;
    virtual HRESULT CancelStep() = 0;
};

// A video renderer's quality figures: only the frames it drew since it was made.
struct IQualProp : IUnknown {
    static constexpr GUID Iid = MakeGuid("605048D9-F655-41F1-813E-51EA2862A1F3");
    virtual HRESULT get_FramesDrawn(int* frames) = 0;
};
