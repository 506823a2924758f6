#pragma once
// The host hooks of a program without a player of its own (the scanner): files are
// probed by MediaProbe::Create, the playability test is the one the program hands in
// (every file is playable without one), and no external lookup fills a record. The
// probe's time-out setting is read when the program asks (ReadSettings), not per file.
#include <functional>
#include <optional>

#include "medialib/metadata/MediaHostHooks.h"

class ProbingHostHooks final : public MediaHostHooks {
public:
    using PlayableTest = std::function<BOOL(const wchar_t* path)>;

    explicit ProbingHostHooks(PlayableTest isPlayable = {}) : isPlayable_(std::move(isPlayable)) {}

    HRESULT ProbeMedia(int audio, const wchar_t* path, MediaProbePtr* probe) override;
    // Reads the settings that every probe uses until the next call; until the first,
    // each probe reads them itself.
    void ReadSettings();
    BOOL IsPlayableFile(const wchar_t* path) override;
    // Answers 0.
    BOOL FillFromLookup(MediaInfo* info) override;

private:
    PlayableTest isPlayable_;
    std::optional<DWORD> probeTimeout_;
};
