/*
 * Opens one media file in a private graph and copies its duration, title and audio and picture
 * formats into plain fields, which the getters answer without touching the graph again. Create
 * takes the program-wide preferences, builds the probe and hands it out only after Open succeeded.
 * The probe is also its graph's host, so the graph calls back into ShouldSkipFilter while it
 * chooses filters. Destroy closes the graph before the object goes.
 */
#include "Lumaro/graph/GraphMediaProbe.h"

#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "medialib/metadata/tags/Mp4TagReader.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"

#include <atomic>
#include <climits>
#include <new>

namespace {

// Only the pointer is atomic: the object behind it must outlive each probe that was given it.
std::atomic<FilterPrefs*> programFilterPrefs{nullptr};

// The subtitle filters a probe never takes.
constexpr GUID kProbeRefusedFilters[] = {
    MakeGuid("D3CD7858-971A-4838-ACEC-40CA5D529DC8"),
    MakeGuid("93A22E7A-5091-45EF-BA61-6DA26156A5D0"),
    MakeGuid("9852A670-F845-491B-9BE6-EBD841B8A613"),
};

// A picture header's side as a size: a bottom-up picture gives a negative height, and
// the most negative value still has a size.
int ProbeSideOf(LONG side)
{
    // Widened before negating: -480 gives 480, while -2147483648 gives 2147483648, which int
    // cannot hold and which is cut to 2147483647.
    const long long size = side < 0 ? -static_cast<long long>(side) : side;
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

} // namespace

void GraphMediaProbe::SetFilterPrefs(FilterPrefs* prefs)
{
    programFilterPrefs.store(prefs);
}

GraphMediaProbe::GraphMediaProbe(int audioFlag, FilterPrefs* prefs)
        : graph_(this, 0, false),
          prefs_(prefs),
          audioFlag_(audioFlag)
{}

HRESULT GraphMediaProbe::Create(int audioFlag, const wchar_t* path, MediaProbePtr* probe)
{
    if (!probe || !path)
        return E_POINTER;
    // Emptied before the later checks, so a failure never leaves an earlier probe in the caller's
    // hands.
    probe->reset();
    FilterPrefs* prefs = programFilterPrefs.load();
    if (!prefs)
        return E_UNEXPECTED;
    auto* created = new (std::nothrow) GraphMediaProbe(audioFlag, prefs);
    if (!created)
        return E_OUTOFMEMORY;
    // From here the smart pointer owns the probe, so the failure return below lets it go.
    MediaProbePtr opened(created);
    const HRESULT hr = created->Open(path);
    if (FAILED(hr))
        return hr;
    *probe = std::move(opened);
    return hr;
}

void GraphMediaProbe::Destroy()
{
    // MediaGraph's destructor is defaulted and does not call Close, so the ordered teardown has to
    // happen here, while the host is still whole.
    graph_.Close();
    delete this;
}

HRESULT GraphMediaProbe::Open(const wchar_t* path)
{
    TraceLog& log = GetTraceLog();
    log.Info(std::wstring(40, L'-').c_str());
    log.Info(path);
    if (!IsNetworkUrl(path) && Mp4HasAccountIdAtom(path))
        return E_FAIL;
    HRESULT hr = graph_.Open(path, L"", 0);
    if (FAILED(hr))
        return hr;
    if (IMediaSeeking* seeking = graph_.Seeking()) {
        // GetDuration answers in the current time format; media time counts 100 ns units, the
        // scale GrabFrame computes its position in. If the query fails, duration_ stays 0.
        seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
        LONGLONG duration = 0;
        if (SUCCEEDED(seeking->GetDuration(&duration)))
            duration_ = duration;
    }
    StreamHeaderInfo header;
    graph_.GetStreamTitleAndBitrate(&header);
    title_ = std::move(header.title);
    // Audio is read before video because both write bitRate_: with audio at 192000 and a picture
    // header saying 1500000, the probe reports 1500000.
    if (const AudioFormatRecord* audio = graph_.ProbeAudioFormat()) {
        bitRate_ = audio->bitRate;
        sampleRate_ = audio->sampleRate;
        bitsPerSample_ = audio->bitsPerSample;
        channels_ = audio->channels;
    }
    if (IPin* video = graph_.ProbeVideoPin()) {
        // A video pin whose type cannot be read fails the whole open, even though the audio fields
        // are already filled.
        const HRESULT read = ReadVideoFormat(video);
        if (FAILED(read))
            return read;
    }
    return hr;
}

HRESULT GraphMediaProbe::ReadVideoFormat(IPin* pin)
{
    AM_MEDIA_TYPE type{};
    const HRESULT hr = pin->ConnectionMediaType(&type);
    if (FAILED(hr))
        return hr;
    const BITMAPINFOHEADER* picture = nullptr;
    // The MPEG-2 format block begins with a VIDEOINFOHEADER2 and the MPEG-1 block below with a
    // VIDEOINFOHEADER, so one cast serves both members of each pair. The size check keeps the cast
    // inside the block.
    if (type.pbFormat && (type.formattype == FORMAT_VideoInfo2 || type.formattype == FORMAT_MPEG2Video)
        && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* header = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        bitRate_ = static_cast<int>(header->dwBitRate);
        picture = &header->bmiHeader;
    } else if (type.pbFormat && (type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_MPEGVideo)
               && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        bitRate_ = static_cast<int>(header->dwBitRate);
        picture = &header->bmiHeader;
    }
    // Any other format leaves the size at 0 and still counts as success.
    if (picture) {
        width_ = ProbeSideOf(picture->biWidth);
        height_ = ProbeSideOf(picture->biHeight);
    }
    // Must come after the last use of picture, which points into the format block freed here.
    FreeMediaType(type);
    return S_OK;
}

int GraphMediaProbe::ShouldSkipFilter(int, int, REFGUID clsid, REFGUID category)
{
    // The refused identifiers are compared only when no category is given;
    // MediaGraph::ReadFilterMoniker fills one in only for DMOs.
    if (category != GUID_NULL)
        return 0;
    for (const GUID& refused : kProbeRefusedFilters) {
        if (clsid == refused)
            return 1;
    }
    return 0;
}
