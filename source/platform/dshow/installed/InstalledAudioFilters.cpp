/*
 * Makes three sound filters creatable by class and then describes them in the installed-filter
 * table. The factories come first, so a filter is listed only after all the class registrations
 * have succeeded. The merits order the candidates when the graph looks for a filter to connect a
 * pin.
 */
#include "platform/dshow/installed/InstalledAudioFilters.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/InstalledFilters.h"
#include "platform/dshow/installed/AcmWrapper.h"
#include "platform/dshow/installed/ClassRegistration.h"
#include "platform/dshow/installed/DirectSoundRenderer.h"
#include "platform/dshow/installed/WaveParser.h"

namespace {

// This vector is filled during static initialisation, so registration must not be started from
// another file's static initialiser, where it could still be empty.
const std::vector<InstalledMediaType> kUncompressedAudio = {
    {MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
    {MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT},
};

HRESULT RegisterAudioFiltersOnce()
{
    // The braces hold results, so all three factories are registered before the first is checked;
    // a failure returns early but does not undo the others.
    for (HRESULT hr : {RegisterClassFactory<DirectSoundRenderer>(), RegisterClassFactory<AcmWrapper>(),
                       RegisterClassFactory<WaveParser>()}) {
        if (FAILED(hr))
            return hr;
    }
    RegisterInstalledFilter({DirectSoundRenderer::Clsid,
                             L"Default DirectSound Device",
                             MERIT_PREFERRED,
                             CLSID_AudioRendererCategory,
                             {{REG_PINFLAG_B_RENDERER, 1, kUncompressedAudio}},
                             {},
                             {}});
    RegisterInstalledFilter(
        {AcmWrapper::Clsid,
         L"ACM Wrapper",
         MERIT_NORMAL,
         CLSID_LegacyAmFilterCategory,
         {{0, 1, kUncompressedAudio}, {REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}}},
         {},
         {}});
    // The demultiplexer also lists WAVE byte streams, at normal merit, so it ranks above this
    // parser.
    RegisterInstalledFilter(
        {WaveParser::Clsid,
         L"Wave Parser",
         MERIT_UNLIKELY,
         CLSID_LegacyAmFilterCategory,
         {{0, 1, {{MEDIATYPE_Stream, MEDIASUBTYPE_WAVE}}}, {REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Audio, GUID_NULL}}}},
         {},
         {}});
    return S_OK;
}

} // namespace

HRESULT RegisterInstalledAudioFilters()
{
    static const HRESULT result = RegisterAudioFiltersOnce();
    return result;
}
