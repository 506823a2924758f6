/*
 * Builds and edits a graph of DirectShow filters, and searches the installed filters for ones that
 * can link two pins or render one. The connecting calls check their pointers, take lock_, check
 * that the pins belong to a stopped graph, and then hand over to private helpers that take no lock
 * themselves. The search adds one candidate at a time through AddInstalled, goes deeper from its
 * output pins, and undoes a failed try with RemoveFromGraph. filters_ and names_ are parallel
 * lists that must change together, while cache_ keeps filters set aside from the graph. The end of
 * the code enters the class factories in the class table, once per process.
 */
#include "platform/dshow/core/FilterGraph.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/ComIdentity.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DeviceEnumerator.h"
#include "platform/dshow/core/Enumerators.h"
#include "platform/dshow/core/FilterMapper.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/dshow/core/SystemClock.h"
#include "platform/mediafile/MediaLog.h"

#include <algorithm>
#include <cwchar>

namespace {
// How many filters deep intelligent connection and rendering go.
constexpr int kSearchDepth = 4;

// Empty for a null pin or one that does not answer, so callers must test the result before using
// it.
ComPtr<IBaseFilter> FilterOfPin(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return {};
    ComPtr<IBaseFilter> filter;
    // QueryPinInfo hands out pFilter with a reference already counted. Attach takes that reference
    // over; a plain assignment would add a second one and leak the filter.
    filter.Attach(info.pFilter);
    return filter;
}

// Collects the pins before anything is done with them, so a caller may connect or disconnect while
// it walks the list without disturbing a live enumerator. A filter that cannot enumerate gives an
// empty list, the same as one without such pins.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction)
{
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> enumerator;
    if (FAILED(filter->EnumPins(enumerator.GetAddressOf())))
        return pins;
    ComPtr<IPin> pin;
    while (enumerator->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION pinDirection;
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction)
            pins.push_back(pin);
    }
    return pins;
}

// Connects the output to the first input pin of the filter that takes it.
bool ConnectToAnyInput(IPin* output, IBaseFilter* filter)
{
    for (const auto& input : PinsOf(filter, PINDIR_INPUT)) {
        if (SUCCEEDED(output->Connect(input.Get(), nullptr)))
            return true;
    }
    return false;
}

// ConnectedTo fails on an unconnected pin, so its result alone is the answer; the partner is only
// fetched to be released again.
bool IsConnected(IPin* pin)
{
    ComPtr<IPin> partner;
    return SUCCEEDED(pin->ConnectedTo(partner.GetAddressOf()));
}
}

CFilterGraph::CFilterGraph()
{
    EnsureMediaTypeRows();
}

CFilterGraph::~CFilterGraph()
{
    // The filters stop before they are taken apart. Each RemoveFromGraph then erases the last
    // entry, which is what ends the loop, and tells the filter to forget this graph before the
    // object is gone.
    ChangeState(State_Stopped);
    while (!filters_.empty())
        RemoveFromGraph(filters_.back().Get());
}

// Compares object identity rather than pointer values, because one COM object can be reached
// through different interface pointers.
bool CFilterGraph::Contains(IBaseFilter* filter)
{
    return std::any_of(filters_.begin(), filters_.end(),
                       [&](const auto& entry) { return IsSameObject(entry.Get(), filter); });
}

// A null pin, or one without an owning filter, counts as outside the graph.
bool CFilterGraph::PinInGraph(IPin* pin)
{
    ComPtr<IBaseFilter> filter = FilterOfPin(pin);
    return filter && Contains(filter.Get());
}

// Gives a name that no filter in the graph has. An empty name is treated like a null one and gets
// a bare number. With "Splitter" and "Splitter 0001" taken, the loop rejects number 1 and returns
// "Splitter 0002".
std::wstring CFilterGraph::UniqueName(LPCWSTR wanted)
{
    auto taken = [this](const std::wstring& name) {
        return std::find(names_.begin(), names_.end(), name) != names_.end();
    };
    std::wstring base = wanted ? wanted : L"";
    // Leaves room for the blank, four digits and the terminator, six characters in all, so that
    // base and suffix still fit in a MAX_FILTER_NAME buffer.
    base = base.substr(0, MAX_FILTER_NAME - 6);
    if (!base.empty() && !taken(base))
        return base;
    for (int number = 1;; ++number) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, base.empty() ? L"%04d" : L" %04d", number);
        std::wstring candidate = base + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name)
{
    if (!filter)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (Contains(filter))
        return E_INVALIDARG;
    std::wstring unique = UniqueName(name);
    // Only a caller that asked for a name can be told it was changed; a null or empty name gets
    // its number with a plain S_OK.
    bool renamed = name && *name && unique != name;
    // The filter joins before it is listed, so a refusal leaves both lists untouched.
    HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
    if (FAILED(hr))
        return hr;
    filters_.emplace_back(filter);
    names_.push_back(unique);
    // Filters present when the clock was chosen got it from ChooseClock; one added later gets it
    // here, so that all keep the same time.
    if (clock_)
        filter->SetSyncSource(clock_.Get());
    return renamed ? VFW_S_DUPLICATE_NAME : S_OK;
}

void CFilterGraph::DisconnectAll(IBaseFilter* filter)
{
    for (PIN_DIRECTION direction : {PINDIR_INPUT, PINDIR_OUTPUT}) {
        for (const auto& pin : PinsOf(filter, direction)) {
            ComPtr<IPin> partner;
            if (SUCCEEDED(pin->ConnectedTo(partner.GetAddressOf()))) {
                // Disconnect breaks only the side it is called on, so both pins need the call. The
                // partner is fetched first, since the pin no longer knows it afterwards.
                partner->Disconnect();
                pin->Disconnect();
            }
        }
    }
}

// Takes a filter out in a fixed order: stop it, break its connections, take away its clock, let it
// leave the graph, and only then drop its entry. Stopping comes first because filters commonly
// refuse to disconnect while active. The connection searches also use this to roll back, as it
// frees the pins the filter was connected to.
HRESULT CFilterGraph::RemoveFromGraph(IBaseFilter* filter)
{
    auto it = std::find_if(filters_.begin(), filters_.end(),
                           [&](const auto& entry) { return IsSameObject(entry.Get(), filter); });
    if (it == filters_.end())
        return VFW_E_NOT_FOUND;
    // The entry's reference keeps the filter alive while it leaves.
    ComPtr<IBaseFilter> leaving = *it;
    if (state_ != State_Stopped)
        leaving->Stop();
    DisconnectAll(leaving.Get());
    leaving->SetSyncSource(nullptr);
    leaving->JoinFilterGraph(nullptr, nullptr);
    // The name goes first because its index is computed from the iterator, which erasing from
    // filters_ invalidates.
    names_.erase(names_.begin() + (it - filters_.begin()));
    filters_.erase(it);
    return S_OK;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* filter)
{
    if (!filter)
        return E_POINTER;
    std::lock_guard lock(lock_);
    return RemoveFromGraph(filter);
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** filters)
{
    if (!filters)
        return E_POINTER;
    std::lock_guard lock(lock_);
    // The enumerator gets a reversed copy, so filters may be added or removed during a walk
    // without affecting it.
    std::vector<ComPtr<IBaseFilter>> newestFirst(filters_.rbegin(), filters_.rend());
    ComPtr<CEnumFilters> enumerator = MakeComObject<CEnumFilters>(std::move(newestFirst));
    if (!enumerator)
        return E_OUTOFMEMORY;
    *filters = enumerator.Detach();
    return S_OK;
}

HRESULT CFilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter)
{
    if (!name || !filter)
        return E_POINTER;
    *filter = nullptr;
    std::lock_guard lock(lock_);
    // The index found in names_ is used directly in filters_, which relies on the two lists
    // staying parallel. The comparison is exact, including case, and the caller receives its own
    // reference.
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) {
            *filter = filters_[i].Get();
            (*filter)->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type)
{
    if (!output || !input)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (!PinInGraph(output) || !PinInGraph(input))
        return VFW_E_NOT_IN_GRAPH;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    return output->Connect(input, type);
}

HRESULT CFilterGraph::Reconnect(IPin* pin)
{
    return ReconnectEx(pin, nullptr);
}

// Breaks only this pin's side; the caller must make a second call for the partner. The pin itself
// decides whether it can disconnect now.
HRESULT CFilterGraph::Disconnect(IPin* pin)
{
    if (!pin)
        return E_POINTER;
    std::lock_guard lock(lock_);
    return pin->Disconnect();
}

HRESULT CFilterGraph::SetDefaultSyncSource()
{
    std::lock_guard lock(lock_);
    // Both resets are needed: ChooseClock returns at once while clockChosen_ is set, and a clock
    // left in clock_ would keep it from creating the system clock when no renderer offers one.
    clockChosen_ = false;
    clock_ = nullptr;
    ChooseClock();
    return S_OK;
}

// Does its work once per choice, so a later call keeps the clock already in use. Renderers are
// asked in the order they were added.
void CFilterGraph::ChooseClock()
{
    if (clockChosen_)
        return;
    clockChosen_ = true;
    for (const auto& filter : filters_) {
        ComPtr<IReferenceClock> clock;
        if (IsRenderer(filter.Get())
            && SUCCEEDED(
                filter->QueryInterface(IReferenceClock::Iid, reinterpret_cast<void**>(clock.GetAddressOf())))) {
            clock_ = clock;
            break;
        }
    }
    if (!clock_)
        clock_ = MakeComObject<CSystemClock>();
    // Every filter gets the same clock, including the renderer that supplied it. Had the system
    // clock not been created, they would all get null and run without one.
    for (const auto& filter : filters_)
        filter->SetSyncSource(clock_.Get());
}

REFERENCE_TIME CFilterGraph::ClockTime()
{
    REFERENCE_TIME now = 0;
    if (clock_)
        clock_->GetTime(&now);
    return now;
}

// A cheap test before a candidate is created: true when a type the output offers matches a type
// registered for one of the filter's input pins. An output whose types cannot be listed passes as
// well, leaving the decision to the real connection attempt.
bool CFilterGraph::OffersTypeFor(IPin* output, const InstalledFilter& installed)
{
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(output->EnumMediaTypes(types.GetAddressOf())))
        return true;
    bool any = false;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK) {
        any = true;
        for (const auto& pin : installed.pins) {
            if (pin.flags & REG_PINFLAG_B_OUTPUT)
                continue;
            for (const auto& pinType : pin.types) {
                if (InstalledTypeMatches(pinType, type->majortype, type->subtype)) {
                    // Next hands over ownership of the type, so it must be freed on this early
                    // return as well as at the end of each round.
                    DeleteMediaType(type);
                    return true;
                }
            }
        }
        DeleteMediaType(type);
    }
    // A pin that names no type may take any.
    return !any;
}

// Empty on failure, and the new object is then released with the local pointer. The name may
// already be taken: VFW_S_DUPLICATE_NAME is a success code, so a second instance of the same
// filter can join a chain. AddFilter locks again under the caller's lock, which is why lock_ is
// recursive.
ComPtr<IBaseFilter> CFilterGraph::AddInstalled(const InstalledFilter& installed)
{
    ComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(installed.clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid,
                                reinterpret_cast<void**>(filter.GetAddressOf()))))
        return {};
    if (FAILED(AddFilter(filter.Get(), installed.friendlyName.c_str())))
        return {};
    return filter;
}

// Searches depth first. Connect starts with depth 4, so at most four filters end up between the
// two pins: at depth 1 a filter can still connect straight to the input, but the next call, at
// depth 0, gives up. On success the added filters stay in the graph, held by filters_.
HRESULT CFilterGraph::ConnectThrough(IPin* output, IPin* input, int depth)
{
    if (depth <= 0)
        return VFW_E_CANNOT_CONNECT;
    ComPtr<IBaseFilter> outputFilter = FilterOfPin(output);
    ComPtr<IBaseFilter> inputFilter = FilterOfPin(input);
    for (const auto& installed : InstalledFiltersByMerit()) {
        if (installed.merit <= MERIT_DO_NOT_USE || !OffersTypeFor(output, installed))
            continue;
        ComPtr<IBaseFilter> middle = AddInstalled(installed);
        if (!middle)
            continue;
        if (IsSameObject(middle.Get(), outputFilter.Get()) || IsSameObject(middle.Get(), inputFilter.Get())) {
            RemoveFromGraph(middle.Get());
            continue;
        }
        if (ConnectToAnyInput(output, middle.Get())) {
            // The outputs are listed only after the input is connected, since many filters create
            // or change their output pins at that moment. A direct connection is tried before
            // another filter is added, which keeps the chain short.
            for (const auto& middleOutput : PinsOf(middle.Get(), PINDIR_OUTPUT)) {
                if (SUCCEEDED(middleOutput->Connect(input, nullptr))
                    || SUCCEEDED(ConnectThrough(middleOutput.Get(), input, depth - 1)))
                    return S_OK;
            }
        }
        // Also breaks the connection just made to output, so the next candidate finds that pin
        // free. Deeper levels have already removed the filters they tried.
        RemoveFromGraph(middle.Get());
    }
    return VFW_E_CANNOT_CONNECT;
}

HRESULT CFilterGraph::Connect(IPin* output, IPin* input)
{
    if (!output || !input)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (!PinInGraph(output) || !PinInGraph(input))
        return VFW_E_NOT_IN_GRAPH;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (IsConnected(output) || IsConnected(input))
        return VFW_E_ALREADY_CONNECTED;
    // A null type lets the two pins negotiate one. Only when that fails is the installed list
    // searched.
    if (SUCCEEDED(output->Connect(input, nullptr)))
        return S_OK;
    return ConnectThrough(output, input, kSearchDepth);
}

// Works like ConnectThrough but without a target pin: a branch ends at a filter with no output
// pins. With depth 4, a chain holds at most four filters, the last one included; a decoder tried
// at depth 4 has its renderer sought at depth 3.
HRESULT CFilterGraph::RenderPin(IPin* output, int depth)
{
    if (depth <= 0)
        return VFW_E_CANNOT_RENDER;
    ComPtr<IBaseFilter> outputFilter = FilterOfPin(output);
    for (const auto& installed : InstalledFiltersByMerit()) {
        if (installed.merit <= MERIT_DO_NOT_USE || !OffersTypeFor(output, installed))
            continue;
        ComPtr<IBaseFilter> next = AddInstalled(installed);
        if (!next)
            continue;
        if (IsSameObject(next.Get(), outputFilter.Get())) {
            RemoveFromGraph(next.Get());
            continue;
        }
        if (ConnectToAnyInput(output, next.Get())) {
            auto outputs = PinsOf(next.Get(), PINDIR_OUTPUT);
            // No outputs means the data ends here and the pin is rendered. Otherwise one rendered
            // output is enough: a filter with two outputs, of which one finds a renderer, is kept
            // and the other output stays unconnected.
            bool rendered = outputs.empty();
            for (const auto& nextOutput : outputs)
                if (SUCCEEDED(RenderPin(nextOutput.Get(), depth - 1)))
                    rendered = true;
            if (rendered)
                return S_OK;
        }
        RemoveFromGraph(next.Get());
    }
    return VFW_E_CANNOT_RENDER;
}

HRESULT CFilterGraph::Render(IPin* output)
{
    if (!output)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (!PinInGraph(output))
        return VFW_E_NOT_IN_GRAPH;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (IsConnected(output))
        return VFW_E_ALREADY_CONNECTED;
    PIN_DIRECTION direction;
    // The search connects from an output towards inputs, so an input pin is turned away before any
    // filter is created.
    if (FAILED(output->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
        return VFW_E_INVALID_DIRECTION;
    return RenderPin(output, kSearchDepth);
}

HRESULT CFilterGraph::SetLogFile(DWORD_PTR)
{
    return S_OK;
}

HRESULT CFilterGraph::Abort()
{
    return E_NOTIMPL;
}

// S_OK tells a filter that asks during a long operation to carry on.
HRESULT CFilterGraph::ShouldOperationContinue()
{
    return S_OK;
}

HRESULT CFilterGraph::AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter**)
{
    return E_NOTIMPL;
}

// The pin may be either end of the connection; the roles are sorted out below because the
// connection is made from the output side.
HRESULT CFilterGraph::ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* type)
{
    if (!pin)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (!PinInGraph(pin))
        return VFW_E_NOT_IN_GRAPH;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    ComPtr<IPin> partner;
    if (FAILED(pin->ConnectedTo(partner.GetAddressOf())))
        return VFW_E_NOT_CONNECTED;
    PIN_DIRECTION direction;
    if (FAILED(pin->QueryDirection(&direction)))
        return E_FAIL;
    ComPtr<IPin> output = direction == PINDIR_OUTPUT ? ComPtr<IPin>(pin) : partner;
    ComPtr<IPin> input = direction == PINDIR_OUTPUT ? partner : ComPtr<IPin>(pin);
    CMediaType previous;
    // The type must be saved before the pins part, as a disconnected pin has none to report. It is
    // what the old connection is restored with.
    output->ConnectionMediaType(&previous);
    output->Disconnect();
    input->Disconnect();
    HRESULT hr = output->Connect(input.Get(), type);
    // A refused new connection must not leave the pins apart: the old one comes back.
    if (FAILED(hr) && FAILED(output->Connect(input.Get(), &previous)))
        SendToMediaLog("Failed to restore a connection after a refused reconnection");
    // Still the refusal when the old connection was restored, so a failure here does not by itself
    // mean that the pins are apart.
    return hr;
}

HRESULT CFilterGraph::RenderEx(IPin* output, DWORD, DWORD*)
{
    return Render(output);
}

HRESULT CFilterGraph::Reconnect(IPin*, IPin*, const AM_MEDIA_TYPE*, IBaseFilter*, HANDLE, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::Reconfigure(IGraphConfigCallback*, void*, DWORD, HANDLE)
{
    return E_NOTIMPL;
}

// Moves a filter out of the graph into the cache, which leaves it disconnected and without a
// clock. A filter already cached answers S_FALSE and is not listed twice.
HRESULT CFilterGraph::AddFilterToCache(IBaseFilter* filter)
{
    if (!filter)
        return E_POINTER;
    std::lock_guard lock(lock_);
    for (const auto& cached : cache_)
        if (IsSameObject(cached.Get(), filter))
            return S_FALSE;
    // Holds the filter while RemoveFromGraph drops the graph's reference, which could be the last
    // one.
    ComPtr<IBaseFilter> keep(filter);
    if (Contains(filter)) {
        HRESULT hr = RemoveFromGraph(filter);
        if (FAILED(hr))
            return hr;
    }
    cache_.push_back(keep);
    return S_OK;
}

HRESULT CFilterGraph::EnumCacheFilter(IEnumFilters** filters)
{
    if (!filters)
        return E_POINTER;
    std::lock_guard lock(lock_);
    // Lists the filters in the order they were cached, oldest first, unlike EnumFilters.
    ComPtr<CEnumFilters> enumerator = MakeComObject<CEnumFilters>(cache_);
    if (!enumerator)
        return E_OUTOFMEMORY;
    *filters = enumerator.Detach();
    return S_OK;
}

// Drops the cache's reference without adding the filter to the graph, so a caller that wants to go
// on using it needs a reference of its own. S_FALSE means it was not cached.
HRESULT CFilterGraph::RemoveFilterFromCache(IBaseFilter* filter)
{
    if (!filter)
        return E_POINTER;
    std::lock_guard lock(lock_);
    auto it = std::find_if(cache_.begin(), cache_.end(),
                           [&](const auto& cached) { return IsSameObject(cached.Get(), filter); });
    if (it == cache_.end())
        return S_FALSE;
    cache_.erase(it);
    return S_OK;
}

HRESULT CFilterGraph::GetStartTime(REFERENCE_TIME* start)
{
    if (!start)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *start = start_;
    return S_OK;
}

HRESULT CFilterGraph::PushThroughData(IPin*, IPinConnection*, HANDLE)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::SetFilterFlags(IBaseFilter*, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::GetFilterFlags(IBaseFilter*, DWORD*)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::RemoveFilterEx(IBaseFilter* filter, DWORD)
{
    return RemoveFilter(filter);
}

// A count of 0 tells automation clients that there is no type information, in line with the
// refusals of the other three IDispatch methods.
HRESULT CFilterGraph::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CFilterGraph::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::CreateCategory(REFCLSID, DWORD, LPCWSTR)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::UnregisterFilter(const CLSID*, LPCWSTR, REFCLSID)
{
    return E_NOTIMPL;
}

HRESULT CFilterGraph::RegisterFilter(REFCLSID, LPCWSTR, IMoniker**, const CLSID*, LPCWSTR, const REGFILTER2*)
{
    return E_NOTIMPL;
}

// A mapper made for this one call does the search. No graph state is involved, so lock_ is not
// taken.
HRESULT CFilterGraph::EnumMatchingFilters(IEnumMoniker** monikers, DWORD flags, BOOL exactMatch, DWORD merit,
                                          BOOL inputNeeded, DWORD inputTypes, const GUID* inputTypePairs,
                                          const REGPINMEDIUM* inputMedium, const CLSID* inputCategory, BOOL render,
                                          BOOL outputNeeded, DWORD outputTypes, const GUID* outputTypePairs,
                                          const REGPINMEDIUM* outputMedium, const CLSID* outputCategory)
{
    ComPtr<CFilterMapper2> mapper = MakeComObject<CFilterMapper2>();
    if (!mapper)
        return E_OUTOFMEMORY;
    return mapper->EnumMatchingFilters(monikers, flags, exactMatch, merit, inputNeeded, inputTypes, inputTypePairs,
                                       inputMedium, inputCategory, render, outputNeeded, outputTypes, outputTypePairs,
                                       outputMedium, outputCategory);
}

namespace {
// Registers the classes in turn and stops at the first failure; those entered before it stay
// registered. The HRESULT travels as a ULONG of the same 32 bits, and the caller's cast restores
// it.
ULONG RegisterOnce()
{
    auto register_ = [](const CLSID& clsid, IUnknown* factory) {
        DWORD cookie = 0;
        // MULTIPLEUSE lets one factory serve any number of creations. The cookie is dropped, since
        // these classes are never revoked here.
        return CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    };
    // The references in this array end with the function; the class table keeps its own on each
    // registered factory.
    const std::pair<CLSID, ComPtr<IClassFactory>> classes[] = {
        {CLSID_FilterGraph, MakeComObject<ClassFactory<CFilterGraph>>()},
        {CLSID_SystemClock, MakeComObject<ClassFactory<CSystemClock>>()},
        {CLSID_SystemDeviceEnum, MakeComObject<ClassFactory<CSystemDeviceEnum>>()},
        {CLSID_FilterMapper2, MakeComObject<ClassFactory<CFilterMapper2>>()},
    };
    for (const auto& [clsid, factory] : classes) {
        if (!factory)
            return static_cast<ULONG>(E_OUTOFMEMORY);
        HRESULT hr = register_(clsid, factory.Get());
        if (FAILED(hr))
            return static_cast<ULONG>(hr);
    }
    return static_cast<ULONG>(S_OK);
}
}

HRESULT RegisterGraphCore()
{
    // A function-local static is initialised once even when threads call together, and the others
    // wait for it. A failure is kept too: later calls return the same code without trying again.
    static const auto result = static_cast<HRESULT>(RegisterOnce());
    return result;
}
