/*
 * Decides where a media probe comes from: the program's own function, else one opened ahead, else
 * one opened during the call. ExpectProbes filters the coming paths and starts the read-ahead on
 * first need, ProbeMedia takes from it, and CloseProbe hands probes back to it.
 */
#include "medialib/metadata/ProbingHostHooks.h"

#include "common/MediaFileTypes.h"
#include "common/UrlScheme.h"
#include "medialib/store/paths/PathSplit.h"
#include "platform/com/AsciiCase.h"

namespace {

// Two threads open probes while the program's thread reads the files before them.
constexpr std::size_t kReadAheadWorkers = 2;

} // namespace

HRESULT ProbingHostHooks::ProbeMedia(int audio, const wchar_t* path, MediaProbePtr* probe)
{
    if (probe_)
        return probe_(audio, path, probe);
    HRESULT result = S_OK;
    // Take also answers true for an open that failed; the failure is logged and returned here, and
    // the file is not tried again.
    if (readAhead_ && probe && path && readAhead_->Take(path, audio, probe, &result)) {
        if (FAILED(result))
            MediaProbe::LogFailure(result, path);
        return result;
    }
    return probeTimeout_ ? MediaProbe::Create(audio, path, *probeTimeout_, probe)
                         : MediaProbe::Create(audio, path, probe);
}

void ProbingHostHooks::CloseProbe(MediaProbePtr probe)
{
    // Without a read-ahead the probe is closed by its own pointer as this call returns.
    if (readAhead_)
        readAhead_->Close(std::move(probe));
}

void ProbingHostHooks::ExpectProbes(const std::vector<std::wstring>& paths)
{
    if (probe_)
        return;
    std::vector<ProbeReadAhead::Request> requests;
    for (const std::wstring& path : paths) {
        const PathParts parts = SplitPath(path);
        // The probe's audio flag follows the file's kind as the metadata reader types it;
        // a DVD's IFO and addresses are never probed.
        const SuffixType type = MediaFileTypes::Lookup(parts.extension);
        if ((type != stypeAudio && type != stypeVideo) || EqualsIgnoringAsciiCase(parts.extension, L".ifo")
            || IsNetworkUrl(path))
            continue;
        if (!probeTimeout_)
            ReadSettings();
        // Path and flag together are the key that Take compares, so a ProbeMedia call with another
        // flag misses the probe opened ahead.
        requests.push_back({path, type == stypeAudio ? 1 : 0, *probeTimeout_});
    }
    // An empty list still goes to an existing read-ahead, so that it drops the earlier files; it
    // is no reason to start threads.
    if (requests.empty() && !readAhead_)
        return;
    if (!readAhead_)
        readAhead_ = std::make_unique<ProbeReadAhead>(kReadAheadWorkers);
    readAhead_->Expect(requests);
}
void ProbingHostHooks::ReadSettings()
{
    probeTimeout_ = MediaProbe::ReadTimeoutSetting();
}

BOOL ProbingHostHooks::IsPlayableFile(const wchar_t* path)
{
    return isPlayable_ ? isPlayable_(path) : TRUE;
}

BOOL ProbingHostHooks::FillFromLookup(MediaInfo*)
{
    return FALSE;
}
