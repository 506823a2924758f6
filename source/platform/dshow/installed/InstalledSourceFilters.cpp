/*
 * Registers the file source and two demultiplexer classes, and supplies the output pin description
 * that the network sources reuse. A local file is matched to the file source by extension; its
 * byte-stream output can then connect to a demultiplexer, by exact subtype at normal merit or by
 * the catch-all class at a lower one.
 */
#include "platform/dshow/installed/InstalledSourceFilters.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/InstalledFilters.h"
#include "platform/dshow/installed/AsyncFileSource.h"
#include "platform/dshow/installed/ClassRegistration.h"
#include "platform/dshow/installed/FfmpegDemultiplexer.h"

namespace {

// Two classes are listed under this one name, so only the class identifier tells them apart.
constexpr wchar_t kDemultiplexerName[] = L"FFmpeg Demultiplexer";

// The extensions of local media files; a byte stream of any of them goes to a parser.
const std::vector<std::wstring> kFileExtensions = {
    L".avi",  L".mpg", L".mpeg", L".m2v", L".dat",  L".vob", L".ts",  L".m2ts", L".wav", L".mp3",  L".mp2",
    L".flv",  L".asf", L".wmv",  L".wma", L".mov",  L".mp4", L".m4a", L".m4v",  L".3gp", L".mkv",  L".mka",
    L".webm", L".ogg", L".oga",  L".ogv", L".flac", L".ac3", L".dts", L".aac",  L".aif", L".aiff",
};

// The byte-stream subtypes of the "Media Type" rows.
const std::vector<GUID> kParsedSubtypes = {
    MEDIASUBTYPE_Avi,        MEDIASUBTYPE_MPEG1System,   MEDIASUBTYPE_MPEG1VideoCD,    MEDIASUBTYPE_MPEG1Video,
    MEDIASUBTYPE_MPEG1Audio, MEDIASUBTYPE_MPEG2_PROGRAM, MEDIASUBTYPE_MPEG2_TRANSPORT, MEDIASUBTYPE_WAVE,
    MEDIASUBTYPE_Flv,        MEDIASUBTYPE_Asf,           MEDIASUBTYPE_DOLBY_AC3,
};

ULONG RegisterSourceFiltersOnce()
{
    // All three factories are registered before the first result is checked. On a failure nothing
    // is entered in the filter table, but the factories that succeeded stay.
    for (HRESULT hr : {RegisterClassFactory<AsyncFileSource>(), RegisterClassFactory<FfmpegDemultiplexer>(),
                       RegisterClassFactory<FfmpegDemultiplexerAnyStream>()}) {
        if (FAILED(hr))
            return static_cast<ULONG>(hr);
    }
    RegisterInstalledFilter({AsyncFileSource::Clsid,
                             L"File Source (Async.)",
                             MERIT_UNLIKELY,
                             GUID_NULL,
                             {{REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Stream, GUID_NULL}}}},
                             {},
                             kFileExtensions});
    // One input pin carries all the parsed subtypes as alternatives; flags of 0 mark it as an
    // input, since REG_PINFLAG_B_OUTPUT is not set.
    InstalledPin parsed{0, 1, {}};
    for (const GUID& subtype : kParsedSubtypes)
        parsed.types.push_back({MEDIATYPE_Stream, subtype});
    RegisterInstalledFilter({FfmpegDemultiplexer::Clsid,
                             kDemultiplexerName,
                             MERIT_NORMAL,
                             GUID_NULL,
                             {parsed, DemuxStreamOutputs()},
                             {},
                             {}});
    // GUID_NULL as the subtype stands for any byte stream. The lower merit ranks this class after
    // filters that name the subtype, so an AVI stream meets the entry above first, while a subtype
    // missing from kParsedSubtypes can still be tried here.
    RegisterInstalledFilter({FfmpegDemultiplexerAnyStream::Clsid,
                             kDemultiplexerName,
                             MERIT_UNLIKELY,
                             GUID_NULL,
                             {{0, 1, {{MEDIATYPE_Stream, GUID_NULL}}}, DemuxStreamOutputs()},
                             {},
                             {}});
    return static_cast<ULONG>(S_OK);
}

} // namespace

InstalledPin DemuxStreamOutputs()
{
    // The zero and many flags let one description cover a file with no stream of a kind as well as
    // one with, say, a video and two audio streams.
    return {REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_ZERO | REG_PINFLAG_B_MANY,
            1,
            {{MEDIATYPE_Video, GUID_NULL}, {MEDIATYPE_Audio, GUID_NULL}, {MEDIATYPE_Text, GUID_NULL}}};
}

HRESULT RegisterInstalledSourceFilters()
{
    static const auto result = static_cast<HRESULT>(RegisterSourceFiltersOnce());
    return result;
}
