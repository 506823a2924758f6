/*
 * Answers the host's questions from values a test sets beforehand and records the calls for it to
 * check afterwards.
 */
#include "support/FakeMediaHostHooks.h"

namespace test_support {

HRESULT FakeMediaHostHooks::ProbeMedia(int audio, const wchar_t* path, MediaProbePtr* probe)
{
    // Recorded before the result is looked at, so probes that are told to fail are listed too.
    probedPaths.emplace_back(path);
    probedAudioFlags.push_back(audio);
    if (FAILED(probeResult))
        return probeResult;
    *probe = FakeMediaProbe::Create(probeReadouts);
    return S_OK;
}

void FakeMediaHostHooks::CloseProbe(MediaProbePtr)
{
    ++closedProbes;
}

BOOL FakeMediaHostHooks::IsPlayableFile(const wchar_t* path)
{
    playableQuestions.emplace_back(path);
    return refusedPaths.count(path) == 0;
}

BOOL FakeMediaHostHooks::FillFromLookup(MediaInfo* info)
{
    ++lookups;
    if (lookupAnswer && lookupFill)
        lookupFill(info);
    return lookupAnswer;
}

} // namespace test_support
