/*
 * Runs the registration functions of the graph's parts one after another and stops at the first
 * that fails.
 */
#include "platform/dshow/installed/GraphLayer.h"

#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/dvd/DvdFilters.h"
#include "platform/dshow/installed/InstalledAudioFilters.h"
#include "platform/dshow/installed/InstalledDecoders.h"
#include "platform/dshow/installed/InstalledNetworkSources.h"
#include "platform/dshow/installed/InstalledSourceFilters.h"
#include "platform/dshow/installed/InstalledVideoRenderers.h"
#include "platform/dshow/installed/SubtitleFilter.h"

namespace {

HRESULT RegisterLayerOnce()
{
    // The list holds function pointers, not results, so a part is called only when its turn comes
    // and a failure leaves the later parts uncalled.
    for (HRESULT (*registerPart)() : {RegisterGraphCore, RegisterInstalledSourceFilters, RegisterInstalledAudioFilters,
                                      RegisterInstalledNetworkSources, RegisterInstalledDecoders,
                                      RegisterInstalledVideoRenderers, RegisterSubtitleFilter, RegisterDvdFilters}) {
        const HRESULT hr = registerPart();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

}

HRESULT RegisterGraphLayer()
{
    // Initialising a function-local static is thread-safe, so concurrent first callers wait for
    // one run. A failure is kept as well: calling again does not retry.
    static const HRESULT result = RegisterLayerOnce();
    return result;
}
