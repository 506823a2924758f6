#pragma once
// The host hooks of a program: files are probed by the probe function the program
// hands in (MediaProbe::Create without one), the playability test is the one the
// program hands in (every file is playable without one), and no external lookup fills
// a record. The scanner keeps MediaProbe::Create: its time-out setting is read when the
// program asks (ReadSettings), not per file, and the files the program names as the
// next to read have their probes opened ahead (ProbeReadAhead.h), and closed there.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "medialib/metadata/MediaHostHooks.h"
#include "medialib/metadata/ProbeReadAhead.h"

class ProbingHostHooks final : public MediaHostHooks {
public:
    using PlayableTest = std::function<BOOL(const wchar_t* path)>;

    using ProbeFunction = std::function<HRESULT(int audio, const wchar_t* path, MediaProbePtr* probe)>;

    explicit ProbingHostHooks(PlayableTest isPlayable = {}, ProbeFunction probe = {})
            : isPlayable_(std::move(isPlayable)),
              probe_(std::move(probe))
    {}

    HRESULT ProbeMedia(int audio, const wchar_t* path, MediaProbePtr* probe) override;
    // While probes are read ahead, the probe is closed on a read-ahead thread.
    void CloseProbe(MediaProbePtr probe) override;
    // Reads the settings that every probe uses until the next call; until the first,
    // each probe reads them itself.
    void ReadSettings();
    // The files read next, the nearest first: the probes of the audio and video files
    // among them are opened ahead, those of files named before and not now are dropped.
    // Nothing is opened ahead through a probe function the program handed in.
    void ExpectProbes(const std::vector<std::wstring>& paths);
    // Ends the read-ahead and its threads.
    void StopReadingAhead() { readAhead_.reset(); }
    BOOL IsPlayableFile(const wchar_t* path) override;
    // Answers 0.
    BOOL FillFromLookup(MediaInfo* info) override;

private:
    PlayableTest isPlayable_;
    ProbeFunction probe_;
    std::optional<DWORD> probeTimeout_;
    std::unique_ptr<ProbeReadAhead> readAhead_;
};
