#pragma once
// The filter graph manager (CLSID_FilterGraph), entered in the class table by
// RegisterGraphLayer.
//
// Names: AddFilter keeps the given name when it is free; a taken name gets " 0001"
// (then " 0002", ...) appended and the call answers VFW_S_DUPLICATE_NAME; a null name
// gets "0001" and so on. EnumFilters lists the most recently added filter first, so
// FindFilterByName("Splitter") finds the one filter of that name and a walk that
// removes while enumerating removes the newest first.
//
// State: Run, Pause and Stop reach every filter in upstream order (each filter before
// the filters that feed it), all with one start time. Going from Stopped, the graph
// picks its clock (the first renderer that offers IReferenceClock, else a system
// clock) unless one was set. GetState waits up to its time-out for every filter and
// answers VFW_S_STATE_INTERMEDIATE while one has not finished (a renderer waiting for
// its first sample).
//
// Seeking runs over the renderers (filters whose IAMFilterMiscFlags says renderer and
// that offer IMediaSeeking): the duration is the longest; SetPositions pauses a
// running graph, seeks every renderer (through it, its upstream), and runs it again
// from stream time 0; SetRate is refused, and the old rate kept, when one refuses (a rate
// of 0 always; a reverse rate is the filters' to take). A new rate on a paused or running
// graph seeks every renderer to the current position, so that the sources start a
// segment at the new rate from there and the position goes on from where it was (and
// stops at 0 going backwards).
//
// Connect tries the pins directly, then through installed filters by merit; Render
// connects an output pin to an installed filter, rendering that filter's outputs in
// turn, until it reaches a renderer.
//
// IVideoWindow, IBasicVideo2, IBasicAudio and IVideoFrameStep go to the first renderer
// (in the order added) that offers the interface, E_NOINTERFACE when none does; the
// graph takes no lock while the renderer runs the call. IMediaPosition is the graph's
// IMediaSeeking in seconds.
//
// The graph answers IFilterMapper2 as the filter mapper does (FilterMapper.h). The
// first graph of a process writes the missing "Media Type" rows (MediaTypeRows.h).
#include "platform/com/ComObject.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/GraphEvents.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/InstalledFilters.h"
#include "platform/dshow/core/VideoInterfaces.h"

#include <mutex>
#include <string>
#include <vector>

class CFilterGraph
        : public ComObject<IFilterGraph2, IGraphConfig, IMediaControl, IMediaEventEx, IMediaEventSink, IMediaSeeking,
                           IMediaPosition, IFilterMapper2, IVideoWindow, IBasicVideo2, IBasicAudio, IVideoFrameStep> {
public:
    CFilterGraph();
    ~CFilterGraph() override;

    // IFilterGraph
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(IEnumFilters** filters) override;
    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override;
    // ReconnectEx without a type.
    HRESULT Reconnect(IPin* pin) override;
    HRESULT Disconnect(IPin* pin) override;
    HRESULT SetDefaultSyncSource() override;
    // IGraphBuilder
    HRESULT Connect(IPin* output, IPin* input) override;
    HRESULT Render(IPin* output) override;
    // Adds the file's source and renders each of its output pins: VFW_S_PARTIAL_RENDER
    // when some are rendered, VFW_E_CANNOT_RENDER (the source removed again) when none is.
    HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;
    // Adds the installed source of highest merit that opens the URL's protocol or the
    // local file's extension, under filterName (the file when null), and loads the file
    // into it (IFileSourceFilter) with the type the "Media Type" rows give a local file
    // (its extension, else its first 256 bytes; no type when they give none).
    // VFW_E_UNSUPPORTED_STREAM when no installed source opens it; a failing load
    // removes the source again and answers the load's failure.
    HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) override;
    HRESULT SetLogFile(DWORD_PTR file) override;
    HRESULT Abort() override;
    HRESULT ShouldOperationContinue() override;
    // IFilterGraph2
    HRESULT AddSourceFilterForMoniker(IMoniker* moniker, IBindCtx* context, LPCWSTR filterName,
                                      IBaseFilter** filter) override;
    // Breaks the pin's connection and connects the two pins again, with the type or
    // (null) a newly negotiated one, while the graph is stopped. When the pins refuse,
    // their old connection is restored and the refusal answered.
    HRESULT ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* type) override;
    HRESULT RenderEx(IPin* output, DWORD flags, DWORD* context) override;

    // IGraphConfig: only the filter cache.
    HRESULT Reconnect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type, IBaseFilter* usingFilter, HANDLE abortEvent,
                      DWORD flags) override;
    HRESULT Reconfigure(IGraphConfigCallback* callback, void* context, DWORD flags, HANDLE abortEvent) override;
    HRESULT AddFilterToCache(IBaseFilter* filter) override;
    HRESULT EnumCacheFilter(IEnumFilters** filters) override;
    HRESULT RemoveFilterFromCache(IBaseFilter* filter) override;
    HRESULT GetStartTime(REFERENCE_TIME* start) override;
    HRESULT PushThroughData(IPin* output, IPinConnection* connection, HANDLE abortEvent) override;
    HRESULT SetFilterFlags(IBaseFilter* filter, DWORD flags) override;
    HRESULT GetFilterFlags(IBaseFilter* filter, DWORD* flags) override;
    HRESULT RemoveFilterEx(IBaseFilter* filter, DWORD flags) override;

    // IDispatch of IMediaControl and IMediaEventEx: not offered.
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID locale, DISPID* dispIds) override;
    HRESULT Invoke(DISPID dispId, REFIID riid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override;

    // IMediaControl
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG milliseconds, OAFilterState* state) override;
    HRESULT RenderFile(BSTR file) override;
    HRESULT AddSourceFilter(BSTR file, IDispatch** filter) override;
    HRESULT get_FilterCollection(IDispatch** collection) override;
    HRESULT get_RegFilterCollection(IDispatch** collection) override;
    HRESULT StopWhenReady() override;

    // IMediaEventEx
    HRESULT GetEventHandle(OAEVENT* event) override;
    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) override;
    HRESULT WaitForCompletion(LONG milliseconds, LONG* code) override;
    HRESULT CancelDefaultHandling(LONG code) override;
    HRESULT RestoreDefaultHandling(LONG code) override;
    HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override;
    HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance) override;
    HRESULT SetNotifyFlags(LONG flags) override;
    HRESULT GetNotifyFlags(LONG* flags) override;
    // IMediaEventSink
    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    // IMediaSeeking
    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

    // IMediaPosition: the graph's own seeking in seconds.
    HRESULT get_Duration(REFTIME* duration) override;
    HRESULT put_CurrentPosition(REFTIME position) override;
    HRESULT get_CurrentPosition(REFTIME* position) override;
    HRESULT get_StopTime(REFTIME* stop) override;
    HRESULT put_StopTime(REFTIME stop) override;
    HRESULT get_PrerollTime(REFTIME* preroll) override;
    HRESULT put_PrerollTime(REFTIME preroll) override;
    HRESULT put_Rate(double rate) override;
    HRESULT get_Rate(double* rate) override;
    HRESULT CanSeekForward(LONG* canSeek) override;
    HRESULT CanSeekBackward(LONG* canSeek) override;

    // IVideoWindow
    HRESULT put_Caption(BSTR caption) override;
    HRESULT get_Caption(BSTR* caption) override;
    HRESULT put_WindowStyle(LONG style) override;
    HRESULT get_WindowStyle(LONG* style) override;
    HRESULT put_WindowStyleEx(LONG style) override;
    HRESULT get_WindowStyleEx(LONG* style) override;
    HRESULT put_AutoShow(LONG autoShow) override;
    HRESULT get_AutoShow(LONG* autoShow) override;
    HRESULT put_WindowState(LONG state) override;
    HRESULT get_WindowState(LONG* state) override;
    HRESULT put_BackgroundPalette(LONG palette) override;
    HRESULT get_BackgroundPalette(LONG* palette) override;
    HRESULT put_Visible(LONG visible) override;
    HRESULT get_Visible(LONG* visible) override;
    HRESULT put_Left(LONG left) override;
    HRESULT get_Left(LONG* left) override;
    HRESULT put_Width(LONG width) override;
    HRESULT get_Width(LONG* width) override;
    HRESULT put_Top(LONG top) override;
    HRESULT get_Top(LONG* top) override;
    HRESULT put_Height(LONG height) override;
    HRESULT get_Height(LONG* height) override;
    HRESULT put_Owner(OAHWND owner) override;
    HRESULT get_Owner(OAHWND* owner) override;
    HRESULT put_MessageDrain(OAHWND drain) override;
    HRESULT get_MessageDrain(OAHWND* drain) override;
    HRESULT get_BorderColor(LONG* color) override;
    HRESULT put_BorderColor(LONG color) override;
    HRESULT get_FullScreenMode(LONG* fullScreen) override;
    HRESULT put_FullScreenMode(LONG fullScreen) override;
    HRESULT SetWindowForeground(LONG focus) override;
    HRESULT NotifyOwnerMessage(OAHWND window, LONG message, LONG_PTR wParam, LONG_PTR lParam) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT GetMinIdealImageSize(LONG* width, LONG* height) override;
    HRESULT GetMaxIdealImageSize(LONG* width, LONG* height) override;
    HRESULT GetRestorePosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT HideCursor(LONG hide) override;
    HRESULT IsCursorHidden(LONG* hidden) override;
    // IBasicVideo
    HRESULT get_AvgTimePerFrame(REFTIME* time) override;
    HRESULT get_BitRate(LONG* bitRate) override;
    HRESULT get_BitErrorRate(LONG* errorRate) override;
    HRESULT get_VideoWidth(LONG* width) override;
    HRESULT get_VideoHeight(LONG* height) override;
    HRESULT put_SourceLeft(LONG left) override;
    HRESULT get_SourceLeft(LONG* left) override;
    HRESULT put_SourceWidth(LONG width) override;
    HRESULT get_SourceWidth(LONG* width) override;
    HRESULT put_SourceTop(LONG top) override;
    HRESULT get_SourceTop(LONG* top) override;
    HRESULT put_SourceHeight(LONG height) override;
    HRESULT get_SourceHeight(LONG* height) override;
    HRESULT put_DestinationLeft(LONG left) override;
    HRESULT get_DestinationLeft(LONG* left) override;
    HRESULT put_DestinationWidth(LONG width) override;
    HRESULT get_DestinationWidth(LONG* width) override;
    HRESULT put_DestinationTop(LONG top) override;
    HRESULT get_DestinationTop(LONG* top) override;
    HRESULT put_DestinationHeight(LONG height) override;
    HRESULT get_DestinationHeight(LONG* height) override;
    HRESULT SetSourcePosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetSourcePosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT SetDefaultSourcePosition() override;
    HRESULT SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT SetDefaultDestinationPosition() override;
    HRESULT GetVideoSize(LONG* width, LONG* height) override;
    HRESULT GetVideoPaletteEntries(LONG start, LONG count, LONG* retrieved, LONG* palette) override;
    HRESULT GetCurrentImage(LONG* bufferSize, LONG* image) override;
    HRESULT IsUsingDefaultSource() override;
    HRESULT IsUsingDefaultDestination() override;
    // IBasicVideo2
    HRESULT GetPreferredAspectRatio(LONG* x, LONG* y) override;
    // IBasicAudio
    HRESULT put_Volume(LONG volume) override;
    HRESULT get_Volume(LONG* volume) override;
    HRESULT put_Balance(LONG balance) override;
    HRESULT get_Balance(LONG* balance) override;
    // IVideoFrameStep
    HRESULT Step(DWORD frames, IUnknown* stepObject) override;
    HRESULT CanStep(LONG multiple, IUnknown* stepObject) override;
    HRESULT CancelStep() override;

    // IFilterMapper2
    HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) override;
    HRESULT UnregisterFilter(const CLSID* category, LPCWSTR instance, REFCLSID filter) override;
    HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category, LPCWSTR instance,
                           const REGFILTER2* registration) override;
    HRESULT EnumMatchingFilters(IEnumMoniker** monikers, DWORD flags, BOOL exactMatch, DWORD merit, BOOL inputNeeded,
                                DWORD inputTypes, const GUID* inputTypePairs, const REGPINMEDIUM* inputMedium,
                                const CLSID* inputCategory, BOOL render, BOOL outputNeeded, DWORD outputTypes,
                                const GUID* outputTypePairs, const REGPINMEDIUM* outputMedium,
                                const CLSID* outputCategory) override;

private:
    // Calls the interface of the first renderer, in the order added, that offers it;
    // E_NOINTERFACE when none does.
    template <class Face, class Call>
    HRESULT ForwardToRenderer(Call call);
    // Whether IAMFilterMiscFlags says the filter renders.
    static bool IsRenderer(IBaseFilter* filter);
    bool Contains(IBaseFilter* filter);
    // Whether the pin's filter is in the graph.
    bool PinInGraph(IPin* pin);
    std::wstring UniqueName(LPCWSTR wanted);
    void DisconnectAll(IBaseFilter* filter);
    HRESULT RemoveFromGraph(IBaseFilter* filter);
    // Every filter, each before the filters upstream of it.
    std::vector<ComPtr<IBaseFilter>> UpstreamOrder();
    std::vector<ComPtr<IMediaSeeking>> RendererSeeking();
    // SetPositions under the lock.
    HRESULT SeekRenderers(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);
    size_t RendererCount();
    HRESULT ChangeState(FILTER_STATE target);
    void ChooseClock();
    REFERENCE_TIME ClockTime();
    // Connects output to input through one more installed filter, up to depth more.
    HRESULT ConnectThrough(IPin* output, IPin* input, int depth);
    // Renders output through installed filters, up to depth levels.
    HRESULT RenderPin(IPin* output, int depth);
    // Creates an installed filter and adds it under its friendly name.
    ComPtr<IBaseFilter> AddInstalled(const InstalledFilter& installed);
    static bool OffersTypeFor(IPin* output, const InstalledFilter& installed);

    std::recursive_mutex lock_;
    // In the order added; EnumFilters reverses it.
    std::vector<ComPtr<IBaseFilter>> filters_;
    std::vector<std::wstring> names_;
    std::vector<ComPtr<IBaseFilter>> cache_;
    ComPtr<IReferenceClock> clock_;
    bool clockChosen_ = false;
    FILTER_STATE state_ = State_Stopped;
    REFERENCE_TIME start_ = 0;
    // Stream time reached when the graph last paused from running.
    REFERENCE_TIME pausedAt_ = 0;
    // The position of stream time 0 (set by the last seek).
    REFERENCE_TIME positionAtStart_ = 0;
    LONG notifyFlags_ = 0;
    double rate_ = 1.0;
    GraphEvents events_;
};

// Enters the graph manager, the system clock, the device enumerator and the filter
// mapper in the class table (once; later calls do nothing). Programs call
// RegisterGraphLayer, which registers the installed filters too.
HRESULT RegisterGraphCore();
