#pragma once
// Host hooks for tests: IsPlayableFile refuses the listed paths, FillFromLookup
// answers as told, and ProbeMedia hands out fake probes, which CloseProbe counts. Each test installs its
// hooks with ScopedMediaHostHooks, which removes them again; the pointer is
// process-wide, so tests that use it never run in parallel threads of one process.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "medialib/metadata/MediaHostHooks.h"
#include "support/FakeMediaProbe.h"

namespace test_support {

class FakeMediaHostHooks final : public MediaHostHooks {
public:
    HRESULT ProbeMedia(int audio, const wchar_t* path, MediaProbePtr* probe) override;
    // Counts the probe and closes it.
    void CloseProbe(MediaProbePtr probe) override;
    BOOL IsPlayableFile(const wchar_t* path) override;
    BOOL FillFromLookup(MediaInfo* info) override;

    // Paths that IsPlayableFile answers 0 for; every other path is playable.
    std::set<std::wstring> refusedPaths;
    // FillFromLookup's answer; when it is non-zero, lookupFill (if set) fills the record first.
    BOOL lookupAnswer = FALSE;
    std::function<void(MediaInfo*)> lookupFill;
    // ProbeMedia fails with probeResult, or hands out a probe with these read-outs.
    HRESULT probeResult = S_OK;
    ProbeReadouts probeReadouts;

    // What was asked, in order.
    std::vector<std::wstring> playableQuestions;
    std::vector<std::wstring> probedPaths;
    std::vector<int> probedAudioFlags;
    int closedProbes = 0;
    int lookups = 0;
};

class ScopedMediaHostHooks {
public:
    explicit ScopedMediaHostHooks(MediaHostHooks* hooks) { SetMediaHostHooks(hooks); }
    ~ScopedMediaHostHooks() { SetMediaHostHooks(nullptr); }
    ScopedMediaHostHooks(const ScopedMediaHostHooks&) = delete;
    ScopedMediaHostHooks& operator=(const ScopedMediaHostHooks&) = delete;
};

} // namespace test_support
