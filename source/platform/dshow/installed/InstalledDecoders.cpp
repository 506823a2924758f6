/*
 * Registers class factories for the FFmpeg video and audio decoders, then lists both filters with
 * their pin types. The input types are not written out here: they are gathered from the rows of
 * CodecSubtypeRows, so a new compressed subtype there is offered to the graph without a change in
 * this code.
 */
#include "platform/dshow/installed/InstalledDecoders.h"

#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/InstalledFilters.h"
#include "platform/dshow/installed/CodecMediaTypes.h"
#include "platform/dshow/installed/FfmpegAudioDecoder.h"
#include "platform/dshow/installed/FfmpegVideoDecoder.h"

#include <algorithm>

namespace {

// The compressed subtypes of the major type, each once.
std::vector<InstalledMediaType> CompressedTypes(const GUID& majorType)
{
    std::vector<InstalledMediaType> types;
    for (const CodecSubtypeRow& row : CodecSubtypeRows()) {
        // PCM and float are already uncompressed, so listing them would offer the decoder for
        // audio that needs no decoding.
        if (row.majorType != majorType || row.subtype == MEDIASUBTYPE_PCM || row.subtype == MEDIASUBTYPE_IEEE_FLOAT)
            continue;
        // Several rows may share a subtype. Comparing the subtype alone is enough, because the
        // test above lets through only rows of one major type.
        const bool listed = std::any_of(types.begin(), types.end(),
                                        [&](const InstalledMediaType& type) { return type.subtype == row.subtype; });
        if (!listed)
            types.push_back({row.majorType, row.subtype});
    }
    return types;
}

// Creates one factory object and registers it under the filter's class identifier.
// REGCLS_MULTIPLEUSE lets that one factory serve repeated creations.
template <class Filter>
HRESULT RegisterDecoderFactory()
{
    ComPtr<ClassFactory<Filter>> factory = MakeComObject<ClassFactory<Filter>>();
    if (!factory)
        return E_OUTOFMEMORY;
    // The cookie is what CoRevokeClassObject would need. It is dropped on return, so the
    // registration is not revoked from here.
    DWORD cookie = 0;
    return CoRegisterClassObject(Filter::Clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}

HRESULT RegisterDecodersOnce()
{
    // Both registrations have run by the time the loop looks at the first result, so the audio
    // factory may be registered even when the video one failed.
    for (HRESULT hr : {RegisterDecoderFactory<FfmpegVideoDecoder>(), RegisterDecoderFactory<FfmpegAudioDecoder>()}) {
        if (FAILED(hr))
            return hr;
    }
    // The output pin offers three YUV layouts besides RGB32. The video renderers' own entries list
    // RGB32, which makes it the common type for a direct link.
    RegisterInstalledFilter({FfmpegVideoDecoder::Clsid,
                             L"FFmpeg Video Decoder",
                             MERIT_NORMAL,
                             CLSID_LegacyAmFilterCategory,
                             {{0, 1, CompressedTypes(MEDIATYPE_Video)},
                              {REG_PINFLAG_B_OUTPUT,
                               1,
                               {{MEDIATYPE_Video, MEDIASUBTYPE_YV12},
                                {MEDIATYPE_Video, MEDIASUBTYPE_NV12},
                                {MEDIATYPE_Video, MEDIASUBTYPE_IYUV},
                                {MEDIATYPE_Video, MEDIASUBTYPE_RGB32}}}},
                             {},
                             {}});
    RegisterInstalledFilter(
        {FfmpegAudioDecoder::Clsid,
         L"FFmpeg Audio Decoder",
         MERIT_NORMAL,
         CLSID_LegacyAmFilterCategory,
         {{0, 1, CompressedTypes(MEDIATYPE_Audio)}, {REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}}},
         {},
         {}});
    return S_OK;
}

} // namespace

HRESULT RegisterInstalledDecoders()
{
    static const HRESULT result = RegisterDecodersOnce();
    return result;
}
