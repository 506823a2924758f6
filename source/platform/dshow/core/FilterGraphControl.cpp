// The graph manager's state changes, events and seeking.
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaTimeFormat.h"

#include <algorithm>
#include <functional>
#include <set>

// Moves a graph of filters between stopped, paused and running, works out the playing position,
// and passes seeks and rates on to the renderers. Run, Pause, Stop and seeks go through
// ChangeState, which keeps start_ and pausedAt_ and then calls the filters in UpstreamOrder.
// GetCurrentPosition combines those two with positionAtStart_ and rate_, so a change to one of
// them must keep the others in step. ChangeState and SeekRenderers expect lock_ to be held
// already, and methods holding it call others that take it, so it must allow the same thread to
// lock twice. Event waits happen outside it.
bool CFilterGraph::IsRenderer(IBaseFilter* filter)
{
    // A filter that does not offer this interface counts as no renderer, so it is left out of
    // completion counts and seeking.
    ComPtr<IAMFilterMiscFlags> flags;
    if (FAILED(filter->QueryInterface(IAMFilterMiscFlags::Iid, reinterpret_cast<void**>(flags.GetAddressOf()))))
        return false;
    return (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
}

namespace {
// How long StopWhenReady lets the filters take to be ready before it stops anyway.
constexpr LONG kReadyLimitMilliseconds = 10000;

// The filters that the filter's connected output pins feed.
std::vector<ComPtr<IBaseFilter>> DownstreamOf(IBaseFilter* filter)
{
    std::vector<ComPtr<IBaseFilter>> downstream;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())))
        return downstream;
    ComPtr<IPin> pin;
    // ReleaseAndGetAddressOf drops the previous pin before Next writes the new one; writing over
    // it would leak a reference on each round.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        ComPtr<IPin> partner;
        // ConnectedTo fails on an unconnected pin, which skips it just like an input pin. The
        // direction is read only once QueryDirection has succeeded, as it is not initialised
        // before.
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT
            || FAILED(pin->ConnectedTo(partner.GetAddressOf())))
            continue;
        PIN_INFO info{};
        if (SUCCEEDED(partner->QueryPinInfo(&info))) {
            ComPtr<IBaseFilter> next;
            // QueryPinInfo returns pFilter with a reference the caller must release. Attach takes
            // that reference over without adding one, so the ComPtr gives it back.
            next.Attach(info.pFilter);
            downstream.push_back(next);
        }
    }
    return downstream;
}
}

// Walks the graph depth first and appends a filter only after those it feeds. For source, decoder
// and renderer connected in a row the result is renderer, decoder, source, whatever their order in
// filters_. Changing state in this order lets a filter be ready before the ones that send it data.
std::vector<ComPtr<IBaseFilter>> CFilterGraph::UpstreamOrder()
{
    std::vector<ComPtr<IBaseFilter>> order;
    std::set<IBaseFilter*> visited;
    std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* filter) {
        // A filter reached over two paths, such as a renderer fed by two pins, is listed once. The
        // check also ends the recursion if connections form a loop.
        if (!visited.insert(filter).second)
            return;
        // A pin may be connected to a filter that is not part of this graph; such a filter must
        // not have its state changed from here.
        for (const auto& next : DownstreamOf(filter))
            if (Contains(next.Get()))
                visit(next.Get());
        order.emplace_back(filter);
    };
    for (const auto& filter : filters_)
        visit(filter.Get());
    return order;
}

size_t CFilterGraph::RendererCount()
{
    return static_cast<size_t>(
        std::count_if(filters_.begin(), filters_.end(), [](const auto& f) { return IsRenderer(f.Get()); }));
}

// Renderers without IMediaSeeking are skipped, so the list can be shorter than RendererCount. An
// empty list makes most seeking calls answer E_NOTIMPL.
std::vector<ComPtr<IMediaSeeking>> CFilterGraph::RendererSeeking()
{
    std::vector<ComPtr<IMediaSeeking>> seeking;
    for (const auto& filter : filters_) {
        ComPtr<IMediaSeeking> face;
        if (IsRenderer(filter.Get())
            && SUCCEEDED(filter->QueryInterface(IMediaSeeking::Iid, reinterpret_cast<void**>(face.GetAddressOf()))))
            seeking.push_back(face);
    }
    return seeking;
}

HRESULT CFilterGraph::ChangeState(FILTER_STATE target)
{
    // Filters go from stopped to running by way of paused. The inner call sets state_ to
    // State_Paused and pausedAt_ to 0, which the start_ calculation below relies on.
    if (target == State_Running && state_ == State_Stopped) {
        HRESULT hr = ChangeState(State_Paused);
        if (FAILED(hr))
            return hr;
    }
    // Leaving the stopped state begins a new play: the clock is chosen before ClockTime is read
    // for start_, stream time begins at 0, and the number of renderers is handed to events_ for
    // completion.
    if (target == State_Paused && state_ == State_Stopped) {
        ChooseClock();
        pausedAt_ = 0;
        events_.ExpectCompletion(RendererCount());
    }
    // Must run while start_ still belongs to the play being interrupted, since it saves how much
    // stream time has passed.
    if (target == State_Paused && state_ == State_Running)
        pausedAt_ = ClockTime() - start_;
    // Shifts the start back by the stream time already played. Paused at 3 s and resumed with the
    // clock at 100 s, start_ is 97 s, so stream time goes on from 3 s rather than from 0.
    if (target == State_Running)
        start_ = ClockTime() - pausedAt_;

    HRESULT result = S_OK;
    // A failing filter does not end the loop: the rest are still told, state_ still becomes the
    // target, and the first failure is returned.
    for (const auto& filter : UpstreamOrder()) {
        HRESULT hr = target == State_Stopped ? filter->Stop()
            : target == State_Paused         ? filter->Pause()
                                             : filter->Run(start_);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    state_ = target;
    if (target == State_Stopped)
        pausedAt_ = 0;
    return result;
}

HRESULT CFilterGraph::Run()
{
    std::lock_guard lock(lock_);
    return ChangeState(State_Running);
}

HRESULT CFilterGraph::Pause()
{
    std::lock_guard lock(lock_);
    return ChangeState(State_Paused);
}

HRESULT CFilterGraph::Stop()
{
    std::lock_guard lock(lock_);
    return ChangeState(State_Stopped);
}

HRESULT CFilterGraph::GetState(LONG milliseconds, OAFilterState* state)
{
    if (!state)
        return E_POINTER;
    std::lock_guard lock(lock_);
    HRESULT result = S_OK;
    // Each filter gets the full wait in turn, so three slow filters asked with 1000 can take about
    // 3 seconds. Only their return codes are used; the state reported is the graph's own state_.
    for (const auto& filter : filters_) {
        FILTER_STATE filterState;
        HRESULT hr = filter->GetState(static_cast<DWORD>(std::max<LONG>(milliseconds, 0)), &filterState);
        if (hr == VFW_S_STATE_INTERMEDIATE)
            result = hr;
        else if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    *state = state_;
    return result;
}

HRESULT CFilterGraph::AddSourceFilter(BSTR, IDispatch**)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::get_FilterCollection(IDispatch**)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::get_RegFilterCollection(IDispatch**)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::StopWhenReady()
{
    std::lock_guard lock(lock_);
    HRESULT hr = ChangeState(State_Paused);
    if (FAILED(hr))
        return hr;
    OAFilterState state = State_Paused;
    const HRESULT ready = GetState(kReadyLimitMilliseconds, &state);
    hr = ChangeState(State_Stopped);
    if (FAILED(hr))
        return hr;
    // S_FALSE tells the caller that the graph was stopped while a filter was still getting ready.
    return ready == VFW_S_STATE_INTERMEDIATE ? S_FALSE : S_OK;
}

HRESULT CFilterGraph::GetEventHandle(OAEVENT* event)
{
    if (!event)
        return E_POINTER;
    *event = reinterpret_cast<OAEVENT>(events_.Handle());
    return S_OK;
}

HRESULT CFilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds)
{
    // A negative wait means no limit: -1 becomes 0xFFFFFFFF, the Windows value for an infinite
    // wait.
    return events_.Take(code, param1, param2, milliseconds < 0 ? 0xFFFFFFFF : static_cast<DWORD>(milliseconds));
}

HRESULT CFilterGraph::WaitForCompletion(LONG milliseconds, LONG* code)
{
    if (!code)
        return E_POINTER;
    *code = 0;
    {
        std::lock_guard lock(lock_);
        if (state_ != State_Running)
            return VFW_E_WRONG_STATE;
    }
    // Renderers post their events without the graph's lock, so the wait holds none.
    return events_.WaitForEnd(milliseconds < 0 ? 0xFFFFFFFF : static_cast<DWORD>(milliseconds), code);
}

HRESULT CFilterGraph::CancelDefaultHandling(LONG)
{
    return S_OK;
}

HRESULT CFilterGraph::RestoreDefaultHandling(LONG)
{
    return S_OK;
}

HRESULT CFilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR)
{
    // No event of this graph carries memory of its own.
    return S_OK;
}

HRESULT CFilterGraph::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance)
{
    events_.SetWindow(window, message, instance);
    return S_OK;
}

HRESULT CFilterGraph::SetNotifyFlags(LONG flags)
{
    notifyFlags_ = flags;
    return S_OK;
}

HRESULT CFilterGraph::GetNotifyFlags(LONG* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = notifyFlags_;
    return S_OK;
}

HRESULT CFilterGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    // Takes no lock_, because a filter's thread may post while another thread holds lock_ and
    // waits for that filter to change state.
    events_.Add(code, param1, param2);
    return S_OK;
}

HRESULT CFilterGraph::GetCapabilities(DWORD* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    std::lock_guard lock(lock_);
    auto renderers = RendererSeeking();
    if (renderers.empty())
        return E_NOTIMPL;
    // Starts with all bits set, so that the AND keeps just what all renderers can do: 0x1FF and
    // 0x007 give 0x007. A renderer that fails to answer clears the whole mask.
    DWORD all = 0xFFFFFFFF;
    for (const auto& seeking : renderers) {
        DWORD one = 0;
        if (SUCCEEDED(seeking->GetCapabilities(&one)))
            all &= one;
        else
            all = 0;
    }
    *capabilities = all;
    return S_OK;
}

HRESULT CFilterGraph::CheckCapabilities(DWORD* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    DWORD available = 0;
    HRESULT hr = GetCapabilities(&available);
    if (FAILED(hr))
        return hr;
    return KeepAvailableCapabilities(available, capabilities);
}

HRESULT CFilterGraph::IsFormatSupported(const GUID* format)
{
    return IsMediaTimeFormat(format);
}

HRESULT CFilterGraph::QueryPreferredFormat(GUID* format)
{
    return GetTimeFormat(format);
}

HRESULT CFilterGraph::GetTimeFormat(GUID* format)
{
    return GetMediaTimeFormat(format);
}

HRESULT CFilterGraph::IsUsingTimeFormat(const GUID* format)
{
    return IsFormatSupported(format);
}

HRESULT CFilterGraph::SetTimeFormat(const GUID* format)
{
    return SetMediaTimeFormat(format);
}

HRESULT CFilterGraph::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    std::lock_guard lock(lock_);
    HRESULT result = E_NOTIMPL;
    *duration = 0;
    // The longest stream decides: renderers answering 60 s and 58 s give 60 s. One answer is
    // enough for S_OK.
    for (const auto& seeking : RendererSeeking()) {
        LONGLONG one = 0;
        if (SUCCEEDED(seeking->GetDuration(&one))) {
            *duration = std::max(*duration, one);
            result = S_OK;
        }
    }
    return result;
}

HRESULT CFilterGraph::GetStopPosition(LONGLONG* stop)
{
    if (!stop)
        return E_POINTER;
    std::lock_guard lock(lock_);
    for (const auto& seeking : RendererSeeking())
        if (SUCCEEDED(seeking->GetStopPosition(stop)))
            return S_OK;
    return E_NOTIMPL;
}

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* current)
{
    if (!current)
        return E_POINTER;
    std::lock_guard lock(lock_);
    // Stream time runs on the clock only while running; otherwise it is the frozen pausedAt_,
    // which is 0 when stopped. With positionAtStart_ at 20 s, 3 s of stream time and a rate of
    // 2.0, the position is 26 s. At -1.0, 25 s of stream time would give -5 s, which is raised to
    // 0.
    REFERENCE_TIME streamTime = state_ == State_Running ? ClockTime() - start_ : pausedAt_;
    // Backward play that has reached the start stays there.
    *current = std::max<REFERENCE_TIME>(
        positionAtStart_ + static_cast<REFERENCE_TIME>(static_cast<double>(streamTime) * rate_), 0);
    return S_OK;
}

HRESULT CFilterGraph::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                        const GUID* sourceFormat)
{
    if (!target)
        return E_POINTER;
    // A null format stands for the current one, taken here as media time. With media time on both
    // sides, converting is a plain copy.
    auto isMediaTime = [](const GUID* format) { return !format || *format == TIME_FORMAT_MEDIA_TIME; };
    if (!isMediaTime(targetFormat) || !isMediaTime(sourceFormat))
        return E_INVALIDARG;
    *target = source;
    return S_OK;
}

HRESULT CFilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    std::lock_guard lock(lock_);
    return SeekRenderers(current, currentFlags, stop, stopFlags);
}

// The shared part of SetPositions and SetRate; both hold lock_ when they call it. A running graph
// is paused for the seek and started again afterwards.
HRESULT CFilterGraph::SeekRenderers(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    auto renderers = RendererSeeking();
    if (renderers.empty())
        return E_NOTIMPL;
    FILTER_STATE was = state_;
    if (was == State_Running)
        ChangeState(State_Paused);
    // Read before the renderers move, as a relative seek counts from here: at 50 s, a relative -10
    // s leads to 40 s.
    LONGLONG before = 0;
    GetCurrentPosition(&before);
    HRESULT result = S_OK;
    for (const auto& seeking : renderers) {
        HRESULT hr = seeking->SetPositions(current, currentFlags, stop, stopFlags);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    DWORD positioning = currentFlags & AM_SEEKING_PositioningBitsMask;
    if (current && positioning != AM_SEEKING_NoPositioning) {
        positionAtStart_ = positioning == AM_SEEKING_AbsolutePositioning ? *current : before + *current;
        // Stream time starts again from 0 at the new position. This has to come after the pause
        // above, which writes pausedAt_, and before the restart below, which derives start_ from
        // it.
        pausedAt_ = 0;
        // After a seek the renderers have their end still to reach, so the count of expected
        // completions is set afresh.
        events_.ExpectCompletion(RendererCount());
    }
    if (was == State_Running)
        ChangeState(State_Running);
    return result;
}

HRESULT CFilterGraph::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    if (current) {
        HRESULT hr = GetCurrentPosition(current);
        if (FAILED(hr))
            return hr;
    }
    return stop ? GetStopPosition(stop) : S_OK;
}

HRESULT CFilterGraph::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    if (earliest)
        *earliest = 0;
    return latest ? GetDuration(latest) : S_OK;
}

HRESULT CFilterGraph::SetRate(double rate)
{
    // A reverse rate goes to the filters, which play backwards or refuse it.
    if (rate == 0.0)
        return E_INVALIDARG;
    std::lock_guard lock(lock_);
    auto renderers = RendererSeeking();
    if (renderers.empty())
        return E_NOTIMPL;
    // The position reached at the old rate, where the new one starts.
    LONGLONG position = 0;
    // Has to be read before rate_ changes, because GetCurrentPosition multiplies the whole stream
    // time by rate_. After 10 s at 1.0, switching to 2.0 first would report 20 s.
    GetCurrentPosition(&position);
    for (size_t i = 0; i < renderers.size(); ++i) {
        HRESULT hr = renderers[i]->SetRate(rate);
        if (FAILED(hr)) {
            // The renderers before the refusing one have already taken the new rate. They are put
            // back to rate_, which still holds the old value, so that all keep playing at one
            // speed.
            for (size_t j = 0; j < i; ++j)
                renderers[j]->SetRate(rate_);
            return hr;
        }
    }
    const bool changed = rate != rate_;
    rate_ = rate;
    // Seeking to the saved position makes it the new positionAtStart_ with stream time 0, so the
    // new rate applies only from there on. When stopped, stream time is 0 and the rate does not
    // affect the position, so no seek is needed.
    if (changed && state_ != State_Stopped)
        SeekRenderers(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    return S_OK;
}

HRESULT CFilterGraph::GetRate(double* rate)
{
    if (!rate)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *rate = rate_;
    return S_OK;
}

HRESULT CFilterGraph::GetPreroll(LONGLONG* preroll)
{
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}
