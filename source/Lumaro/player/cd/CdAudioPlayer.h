#pragma once
// The CD player behind the engine's CdPlayer face: it reads the disc's table of
// contents through CD access (the handle is closed again at the end of Load), keeps
// the audio tracks in disc order with a natural or shuffled play order, and asks the
// engine (CdPlayerHost) to play the queue entry of a track.
#include "Lumaro/player/engine/CdPlayer.h"
#include "Lumaro/player/engine/EngineHosts.h"
#include "platform/devices/cd/CdAccess.h"

#include <string>
#include <vector>

struct CdTrack {
    // Track number - 1.
    int index = 0;
    // Frames, from the CD database summary.
    int length = 0;
};

class CdAudioPlayer final : public CdPlayer {
public:
    explicit CdAudioPlayer(CdPlayerHost* host) : host_(host) {}

    int Load(const std::wstring& path) override;
    bool PlayFrom(int track) override;
    int PlayAt(int position, std::int64_t start) override;
    void Next() override;
    void Previous() override;
    void PlayTrack(int trackIndex) override;
    void SetShuffle(bool shuffle) override;
    bool IsOnDrive(const std::wstring& drivePath) override;
    void Stop() override;
    void StopCdAccess() override;
    int Current() const override { return current_; }
    const std::vector<int>& PlayOrder() const override { return playOrder_; }

    // The audio tracks in disc order and the disc's summary (zero when it failed).
    const std::vector<CdTrack>& Tracks() const { return tracks_; }
    const CddbSummary& Summary() const { return summary_; }
    // The drive of the last load: a device node, image or mount point.
    const std::wstring& DrivePath() const { return drivePath_; }

private:
    void ReadDisc(const std::string& path);

    std::vector<CdTrack> tracks_;
    std::vector<int> playOrder_;
    CddbSummary summary_;
    CdPlayerHost* host_;
    int current_ = -1;
    std::wstring drivePath_;
};
