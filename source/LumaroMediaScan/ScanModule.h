#pragma once
// The scanner's module object: the process's filter preferences and QuickTime flag,
// and the host hooks through which the metadata reader asks whether a file's type
// is handled (the filter preferences' file-type test) and for a media probe.
#include "common/playback/FilterPrefs.h"
#include "medialib/metadata/MediaHostHooks.h"

class ScanModule final : public MediaHostHooks {
public:
    FilterPrefs& Prefs() { return prefs_; }

    // Loads the filter preferences and starts QuickTime (Player::InitFilterPrefs).
    void InitFilterPrefs();
    // Ends QuickTime when InitFilterPrefs started it.
    void ShutdownQuickTime();

    // No probe yet: E_NOTIMPL, which the reader takes as "no probe".
    HRESULT ProbeMedia(int audio, const wchar_t* path, MediaProbePtr* probe) override;
    // MatchFileType on the filter preferences.
    BOOL IsPlayableFile(const wchar_t* path) override;
    // No external lookup: 0.
    BOOL FillFromLookup(MediaInfo* info) override;

private:
    FilterPrefs prefs_;
    bool quickTimeStarted_ = false;
};
