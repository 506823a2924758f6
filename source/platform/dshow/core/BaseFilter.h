#pragma once
// The filter base: the state machine (Stopped, Paused, Running) over the filter's
// pins, the graph the filter joined, its reference clock and events to the graph.
//
// A filter is a ComObject; its pins share its reference count. A filter that adds
// interfaces derives from WithInterfaces<Base, Extra...>. The filter keeps no
// reference to its graph: the graph tells it when it leaves (JoinFilterGraph with
// null) and outlives it in the graph.
//
// Stop makes every connected pin inactive (allocators decommitted, waits ended) before
// the state is Stopped; Pause from Stopped makes them active first; Run from Stopped
// pauses first. The state lock is the caller's (Pause and Stop take it).
#include "platform/com/ComObject.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/kernel/CriticalSection.h"

#include <atomic>
#include <string>

class CBasePin;

class CBaseFilter : public ComObject<IBaseFilter> {
public:
    CBaseFilter(const CLSID& classId, CriticalSection& stateLock);
    ~CBaseFilter() override;

    HRESULT GetClassID(CLSID* classId) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    HRESULT EnumPins(IEnumPins** pins) override;
    // Finds a pin by its name (QueryId).
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT QueryVendorInfo(LPWSTR* vendorInfo) override;

    virtual int GetPinCount() = 0;
    // Null outside 0 .. GetPinCount() - 1.
    virtual CBasePin* GetPin(int index) = 0;

    // Posts an event to the graph; EC_COMPLETE carries the filter as its second value.
    HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);

    bool IsStopped() const { return state_ == State_Stopped; }
    bool IsActive() const { return state_ != State_Stopped; }
    FILTER_STATE State() const { return state_; }
    // The reference time at which stream time 0 plays (Run's argument).
    REFERENCE_TIME StartTime() const { return start_; }
    IReferenceClock* Clock() const { return clock_.Get(); }
    IFilterGraph* Graph() const { return graph_; }
    const std::wstring& Name() const { return name_; }
    CriticalSection& StateLock() { return stateLock_; }

protected:
    CriticalSection& stateLock_;
    // Written under the state lock; streaming threads read it without that lock.
    std::atomic<FILTER_STATE> state_ = State_Stopped;
    REFERENCE_TIME start_ = 0;
    ComPtr<IReferenceClock> clock_;

private:
    const CLSID classId_;
    IFilterGraph* graph_ = nullptr;
    IMediaEventSink* sink_ = nullptr;
    std::wstring name_;
};

// A filter or other ComObject-based class with more interfaces: QueryInterface answers
// them (and their parents) before the base's, AddRef and Release are the base's.
template <class BaseClass, class... Extra>
class WithInterfaces : public BaseClass, public Extra... {
public:
    using BaseClass::BaseClass;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        void* found = nullptr;
        ((found = ComObjectDetail::FindInterface<Extra>(static_cast<Extra*>(this), riid)) || ...);
        if (!found)
            return BaseClass::QueryInterface(riid, object);
        BaseClass::AddRef();
        *object = found;
        return S_OK;
    }
    ULONG AddRef() override { return BaseClass::AddRef(); }
    ULONG Release() override { return BaseClass::Release(); }
};
