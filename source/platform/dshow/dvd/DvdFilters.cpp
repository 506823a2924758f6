/*
 * Registers the class factories behind DVD playback, then lists the navigator with its three
 * output pins among the installed filters, and keeps the first outcome for every later call.
 */
#include "platform/dshow/dvd/DvdFilters.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/InstalledFilters.h"
#include "platform/dshow/dvd/DvdNavigator.h"
#include "platform/dshow/dvd/DvdPlaceState.h"
#include "platform/dshow/dvd/SubpictureMixer.h"
#include "platform/dshow/installed/ClassRegistration.h"
#include "platform/dshow/installed/CodecMediaTypes.h"

namespace {

HRESULT RegisterDvdFiltersOnce()
{
    // The braced list is built before the loop body runs, so all three registrations are attempted
    // even when the first fails; the loop then returns the first failure in list order, and the
    // installed-filter entry is not made.
    for (HRESULT hr : {RegisterClassFactory<dvd::DvdNavigator>(), RegisterClassFactory<dvd::DvdPlaceState>(),
                       dvd::RegisterSubpictureMixer()}) {
        if (FAILED(hr))
            return hr;
    }
    RegisterInstalledFilter({dvd::DvdNavigator::Clsid,
                             L"DVD Navigator",
                             MERIT_DO_NOT_USE,
                             CLSID_LegacyAmFilterCategory,
                             {{REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO}}},
                              {REG_PINFLAG_B_OUTPUT,
                               1,
                               {{MEDIATYPE_Audio, SubtypeFromCode(WAVE_FORMAT_DOLBY_AC3)},
                                {MEDIATYPE_Audio, SubtypeFromCode(WAVE_FORMAT_MPEG)},
                                {MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO},
                                {MEDIATYPE_Audio, SubtypeFromCode(WAVE_FORMAT_DTS)}}},
                              {REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Video, dvd::MEDIASUBTYPE_DvdSubpictureRecords}}}},
                             {},
                             {}});
    return S_OK;
}

} // namespace

HRESULT RegisterDvdFilters()
{
    // A function-local static is initialised once, even with several threads calling, and a
    // failure is kept too: there is no second try.
    static const HRESULT result = RegisterDvdFiltersOnce();
    return result;
}
