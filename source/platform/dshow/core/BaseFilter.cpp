/*
 * Implements the state, pin and graph bookkeeping that filters share. Stop, Pause and Run change
 * the state under stateLock_ and pass the change on to connected pins; the pins themselves come
 * from GetPinCount and GetPin. Joining a graph records its name and event sink, which NotifyEvent
 * later uses.
 */
#include "platform/dshow/core/BaseFilter.h"

#include "platform/dshow/core/BasePin.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Enumerators.h"

#include <algorithm>
#include <cwchar>

CBaseFilter::CBaseFilter(const CLSID& classId, CriticalSection& stateLock) : stateLock_(stateLock), classId_(classId)
{}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = classId_;
    return S_OK;
}

// Goes on to the remaining pins after a failure and returns the first error. The filter counts as
// stopped either way.
HRESULT CBaseFilter::Stop()
{
    CriticalSectionLock lock(stateLock_);
    HRESULT result = S_OK;
    if (state_ != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
    }
    state_ = State_Stopped;
    return result;
}

// Pins are activated only when coming from the stopped state; from running, just the state
// changes. If a pin fails, the state remains stopped.
HRESULT CBaseFilter::Pause()
{
    CriticalSectionLock lock(stateLock_);
    if (state_ == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    state_ = State_Paused;
    return S_OK;
}

// A stopped filter goes through Pause first, so its pins are active before they run. Pause takes
// stateLock_ again on the same thread, so the lock must be re-entrant.
HRESULT CBaseFilter::Run(REFERENCE_TIME start)
{
    CriticalSectionLock lock(stateLock_);
    start_ = start;
    if (state_ == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (state_ != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Run(start);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    state_ = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = state_;
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    CriticalSectionLock lock(stateLock_);
    clock_ = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    CriticalSectionLock lock(stateLock_);
    *clock = clock_.Get();
    // The caller receives its own reference and must release it; without a clock it gets null and
    // S_OK.
    if (*clock)
        (*clock)->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins)
{
    if (!pins)
        return E_POINTER;
    // The pins are listed under the lock, while the enumerator is built after it is released and
    // works on that list.
    std::vector<ComPtr<IPin>> snapshot;
    {
        CriticalSectionLock lock(stateLock_);
        for (int i = 0; i < GetPinCount(); ++i)
            if (CBasePin* pin = GetPin(i))
                snapshot.emplace_back(static_cast<IPin*>(pin));
    }
    ComPtr<CEnumPins> enumerator = MakeComObject<CEnumPins>(std::move(snapshot));
    if (!enumerator)
        return E_OUTOFMEMORY;
    *pins = enumerator.Detach();
    return S_OK;
}

HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    *pin = nullptr;
    CriticalSectionLock lock(stateLock_);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* candidate = GetPin(i);
        // The pin's name serves as its id. A match is returned with a reference for the caller;
        // otherwise the pointer stays null.
        if (candidate && candidate->Name() == id) {
            *pin = candidate;
            candidate->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return E_POINTER;
    // Longer names are cut so that the terminating zero still fits in achName.
    size_t length = std::min(name_.size(), static_cast<size_t>(MAX_FILTER_NAME - 1));
    std::wmemcpy(info->achName, name_.data(), length);
    info->achName[length] = L'\0';
    info->pGraph = graph_;
    // The caller must release this graph reference.
    if (graph_)
        graph_->AddRef();
    return S_OK;
}

// A null graph means leaving: graph, name and sink are all cleared.
HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    CriticalSectionLock lock(stateLock_);
    graph_ = graph;
    name_ = name ? name : L"";
    // Reset first, so a graph without an event sink does not leave the former graph's sink in use.
    sink_ = nullptr;
    if (graph_) {
        // Held without a reference, as the graph is.
        if (SUCCEEDED(graph_->QueryInterface(IMediaEventSink::Iid, reinterpret_cast<void**>(&sink_))))
            sink_->Release();
    }
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR*)
{
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    // Outside a graph, or in one without a sink, the event is not delivered and the caller is told
    // so.
    if (!sink_)
        return E_NOTIMPL;
    // For completion the second parameter names the sender, so whatever the caller passed is
    // replaced by this filter's IBaseFilter pointer.
    if (code == EC_COMPLETE)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink_->Notify(code, param1, param2);
}
