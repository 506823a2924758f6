// The media graph's filter factory: the system's own sources and splitters are made in
// process by their creation functions, never looked up by class; the Xcard software's
// classes go through its helper module; everything else through the class table.
#include "Lumaro/graph/MediaGraph.h"

#include "Lumaro/graph/filters/DtsAc3Source.h"
#include "Lumaro/graph/sources/AsfReaderFilter.h"
#include "Lumaro/graph/sources/AviSplitter.h"
#include "Lumaro/graph/sources/FlvHttpSource.h"
#include "Lumaro/graph/sources/FlvSplitter.h"
#include "Lumaro/graph/sources/HttpStreamSource.h"
#include "Lumaro/graph/sources/QuickTimeSource.h"
#include "common/ElevatedObjects.h"
#include "common/TraceLog.h"
#include "platform/com/ClassFactory.h"
#include "platform/devices/XcardDecoderInterfaces.h"

namespace graph {

namespace {

constexpr CLSID kDmoWrapperClsid = MakeGuid("94297043-BD82-4DFD-B0DE-8177739C6D20");
constexpr CLSID kXcardClasses[] = {CLSID_XcardMpegSplitter, CLSID_XcardAviSplitter, CLSID_XcardPcmSwapper,
                                   CLSID_XcardSource};

// The DMO wrapper's set-up face.
struct IDMOWrapperFilter : IUnknown {
    static constexpr GUID Iid = MakeGuid("52D6F586-9F0F-4824-8FC8-E32CA04930C2");
    virtual HRESULT Init(REFCLSID dmo, REFCLSID category) = 0;
};

// Wraps a creation function in the signature the table below needs; the function is a template
// argument, so each one gets its own plain function pointer. A null result is reported as a
// failure even when the creation function left a success code in hr.
template <auto Create>
HRESULT CreateOwn(ComPtr<IBaseFilter>& filter)
{
    HRESULT hr = E_OUTOFMEMORY;
    auto created = Create(nullptr, &hr);
    if (!created)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    filter = created;
    return S_OK;
}

struct OwnClass {
    CLSID clsid;
    HRESULT (*create)(ComPtr<IBaseFilter>&);
};

const OwnClass kOwnClasses[] = {
    {DtsAc3Source::Clsid, CreateOwn<CreateDtsAc3Source>},
    {HttpStreamSource::Clsid, CreateOwn<CreateHttpStreamSource>},
    {FlvHttpSource::Clsid, CreateOwn<CreateFlvHttpSource>},
    {QuickTimeSource::Clsid, CreateOwn<CreateQuickTimeSource>},
    {FlvSplitter::Clsid, CreateOwn<CreateFlvSplitter>},
    {AviSplitter::Clsid, CreateOwn<CreateAviSplitter>},
    {AsfReaderFilter::Clsid, CreateOwn<CreateAsfReaderFilter>},
};

// The wrapper is an empty shell until Init tells it which DMO to host and in which category. It
// stays in a local pointer until then, so the caller's filter is left unchanged when any step
// fails.
HRESULT CreateDmoFilter(const FilterEntry& entry, ComPtr<IBaseFilter>& filter)
{
    ComPtr<IBaseFilter> wrapper;
    HRESULT hr = CoCreateInstance(kDmoWrapperClsid, nullptr, CLSCTX_ALL, IBaseFilter::Iid,
                                  reinterpret_cast<void**>(wrapper.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    ComPtr<IDMOWrapperFilter> setup;
    if (FAILED(wrapper.As(&setup)))
        return E_NOINTERFACE;
    hr = setup->Init(entry.clsid, entry.dmoCategory);
    if (SUCCEEDED(hr))
        filter = wrapper;
    return hr;
}

} // namespace

// The DMO category is tested first, because the entry's class then names a DMO, which has to be
// hosted by the wrapper to act as a filter. The remaining classes are matched by id.
HRESULT CreateFilterByClsid(const FilterEntry& entry, ComPtr<IBaseFilter>& filter)
{
    if (entry.dmoCategory != GUID_NULL)
        return CreateDmoFilter(entry, filter);
    for (const CLSID& xcard : kXcardClasses) {
        // ReleaseAndGetAddressOf lets go of any filter the caller's pointer still held, even if
        // the creation then fails.
        if (entry.clsid == xcard)
            return CreateObjectWithHelperModule(entry.clsid, IBaseFilter::Iid,
                                                reinterpret_cast<void**>(filter.ReleaseAndGetAddressOf()));
    }
    for (const OwnClass& own : kOwnClasses) {
        if (entry.clsid != own.clsid)
            continue;
        // A match in the table is final: when the creation function fails, its error goes back to
        // the caller and the registered class is not tried instead. Only a failure of the ASF
        // reader is written to the trace log.
        const HRESULT hr = own.create(filter);
        if (FAILED(hr) && entry.clsid == AsfReaderFilter::Clsid)
            GetTraceLog().Error(hr, L"Failed to create ASF reader");
        return hr;
    }
    // Limited to in-process classes, unlike the DMO wrapper above, which accepts any context.
    return CoCreateInstance(entry.clsid, nullptr, CLSCTX_INPROC, IBaseFilter::Iid,
                            reinterpret_cast<void**>(filter.ReleaseAndGetAddressOf()));
}

} // namespace graph
