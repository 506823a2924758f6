/*
 * Registers the factories of two network-side sources and lists both with the demultiplexer's kind
 * of output pins. Neither has an input pin, as they begin a graph.
 */
#include "platform/dshow/installed/InstalledNetworkSources.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/InstalledFilters.h"
#include "platform/dshow/installed/ClassRegistration.h"
#include "platform/dshow/installed/InstalledSourceFilters.h"
#include "platform/dshow/installed/NetworkSource.h"
#include "platform/dshow/installed/WmAsfReader.h"

namespace {

// The HRESULT travels as a ULONG with its bits unchanged; the caller's cast restores the sign that
// marks a failure.
ULONG RegisterNetworkSourcesOnce()
{
    for (HRESULT hr : {RegisterClassFactory<NetworkSource>(), RegisterClassFactory<WmAsfReader>()}) {
        if (FAILED(hr))
            return static_cast<ULONG>(hr);
    }
    RegisterInstalledFilter({NetworkSource::Clsid,
                             L"FFmpeg Network Source",
                             MERIT_UNLIKELY,
                             GUID_NULL,
                             {DemuxStreamOutputs()},
                             {L"http", L"https"},
                             {}});
    // With both lists empty, no protocol or extension leads to this filter.
    RegisterInstalledFilter(
        {WmAsfReader::Clsid, L"WM ASF Reader", MERIT_UNLIKELY, GUID_NULL, {DemuxStreamOutputs()}, {}, {}});
    return static_cast<ULONG>(S_OK);
}

} // namespace

HRESULT RegisterInstalledNetworkSources()
{
    static const auto result = static_cast<HRESULT>(RegisterNetworkSourcesOnce());
    return result;
}
