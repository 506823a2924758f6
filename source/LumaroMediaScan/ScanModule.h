#pragma once
// The scanner's module object: the process's filter preferences and QuickTime flag,
// and the host hooks through which the metadata reader probes media files and asks
// whether a file's type is handled (the filter preferences' file-type test).
#include "common/playback/FilterPrefs.h"
#include "medialib/metadata/ProbingHostHooks.h"

class ScanModule {
public:
    ScanModule();
    ScanModule(const ScanModule&) = delete;
    ScanModule& operator=(const ScanModule&) = delete;

    FilterPrefs& Prefs() { return prefs_; }
    // The hooks the program installs before the loop.
    MediaHostHooks& Hooks() { return hooks_; }
    // Reads the probe's settings, which hold until the next call.
    void ReadProbeSettings() { hooks_.ReadSettings(); }
    // The files read next, the nearest first, whose probes are opened ahead.
    void ExpectProbes(const std::vector<std::wstring>& paths) { hooks_.ExpectProbes(paths); }
    void StopReadingAhead() { hooks_.StopReadingAhead(); }

    // Loads the filter preferences and starts QuickTime (Player::InitFilterPrefs).
    void InitFilterPrefs();
    // Ends QuickTime when InitFilterPrefs started it.
    void ShutdownQuickTime();

private:
    FilterPrefs prefs_;
    ProbingHostHooks hooks_;
    bool quickTimeStarted_ = false;
};
