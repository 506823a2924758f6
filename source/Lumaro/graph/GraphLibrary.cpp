/*
 * Fills COM's in-process class table so that CoCreateInstance can build the graph's own filters
 * from their class identifiers. RegisterOnce pairs each identifier with a CreateByFunction
 * instance, wraps that function in an OwnFilterFactory and registers the factory. When COM asks
 * for an object, the factory passes the request to the stored function, which creates the filter
 * and queries it for the wanted interface. The graph layer has to be entered first: if that fails,
 * no class is registered.
 */
#include "Lumaro/graph/GraphLibrary.h"

#include "Lumaro/graph/filters/Deaccelerator.h"
#include "Lumaro/graph/filters/DtsAc3Source.h"
#include "Lumaro/graph/filters/Equalizer.h"
#include "Lumaro/graph/filters/InternalAudioRenderer.h"
#include "Lumaro/graph/filters/InternalVideoRenderer.h"
#include "Lumaro/graph/sources/AsfReaderFilter.h"
#include "Lumaro/graph/sources/AviSplitter.h"
#include "Lumaro/graph/sources/FlvHttpSource.h"
#include "Lumaro/graph/sources/FlvSplitter.h"
#include "Lumaro/graph/sources/HttpStreamSource.h"
#include "Lumaro/graph/sources/QuickTimeSource.h"
#include "common/MediaLogToTrace.h"
#include "common/TraceLog.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/installed/GraphLayer.h"

namespace {
using FilterCreator = HRESULT (*)(IUnknown* outer, REFIID riid, void** object);

// A creation function as the class table's factory takes it.
template <auto Create>
HRESULT CreateByFunction(IUnknown* outer, REFIID riid, void** object)
{
    // Answered when Create returns no filter and leaves hr unset.
    HRESULT hr = E_FAIL;
    auto filter = Create(outer, &hr);
    if (!filter)
        return hr;
    // Once a filter exists, hr is no longer looked at: the query alone decides the result.
    return filter->QueryInterface(riid, object);
}

class OwnFilterFactory : public ComObject<IClassFactory> {
public:
    explicit OwnFilterFactory(FilterCreator create) : create_(create) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // outer goes through unchanged, so each creation function decides about aggregation
        // itself.
        return create_(outer, riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    FilterCreator create_;
};

HRESULT RegisterOnce()
{
    HRESULT hr = RegisterGraphLayer();
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"Failed to register the graph layer");
        return hr;
    }
    RouteMediaLogToTraceLog();
    const struct {
        CLSID clsid;
        FilterCreator create;
    } classes[] = {
        {Equalizer::Clsid, CreateByFunction<CreateEqualizer>},
        {InternalVideoRenderer::Clsid, CreateByFunction<CreateInternalVideoRenderer>},
        {InternalAudioRenderer::Clsid, CreateByFunction<CreateInternalAudioRenderer>},
        {Deaccelerator::DeacceleratorClsid, CreateByFunction<CreateDeaccelerator>},
        {Deaccelerator::QcClsid, CreateByFunction<CreateQcFilter>},
        {DtsAc3Source::Clsid, CreateByFunction<CreateDtsAc3Source>},
        {AviSplitter::Clsid, CreateByFunction<CreateAviSplitter>},
        {FlvSplitter::Clsid, CreateByFunction<CreateFlvSplitter>},
        {HttpStreamSource::Clsid, CreateByFunction<CreateHttpStreamSource>},
        {FlvHttpSource::Clsid, CreateByFunction<CreateFlvHttpSource>},
        {AsfReaderFilter::Clsid, CreateByFunction<CreateAsfReaderFilter>},
        {QuickTimeSource::Clsid, CreateByFunction<CreateQuickTimeSource>},
    };
    for (const auto& entry : classes) {
        ComPtr<OwnFilterFactory> factory = MakeComObject<OwnFilterFactory>(entry.create);
        if (!factory)
            return E_OUTOFMEMORY;
        // The cookie is not kept, so the entries stay for the life of the process.
        DWORD cookie = 0;
        // The class table takes its own reference, so the factory outlives this loop turn;
        // REGCLS_MULTIPLEUSE lets one factory serve any number of creations.
        hr = CoRegisterClassObject(entry.clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        // Classes entered before the failing one stay registered.
        if (FAILED(hr)) {
            GetTraceLog().ErrorGuid(hr, L"Failed to register filter class", entry.clsid);
            return hr;
        }
    }
    return S_OK;
}
}

HRESULT RegisterGraphLibrary()
{
    // The static's initialisation runs once even with concurrent callers, which wait for it; a
    // failure is kept too and never retried.
    static const HRESULT result = RegisterOnce();
    return result;
}
