#pragma once
// An audio CD's track order as the playback engine drives it: it reads the disc's
// tracks, keeps a natural or shuffled play order and asks the engine to play a track
// (CdPlayerHost). Built by the disc players; the engine holds none until one plays.
#include <cstdint>
#include <string>
#include <vector>

class CdPlayer {
public:
    virtual ~CdPlayer() = default;

    // Reads the table of contents of the disc in the drive; the number of audio tracks.
    virtual int Load(const std::wstring& path) = 0;
    // Plays from that track (negative: the first of the play order); false when there is
    // no such position.
    virtual bool PlayFrom(int track) = 0;
    virtual int PlayAt(int position, std::int64_t start) = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    // Plays the track with that index (track number - 1).
    virtual void PlayTrack(int trackIndex) = 0;
    // Shuffles the order, or restores the disc's, keeping the playing track current.
    virtual void SetShuffle(bool shuffle) = 0;
    // Whether the loaded disc is in that drive (a device node, disc image or mount
    // point, with or without a track name after it).
    virtual bool IsOnDrive(const std::wstring& drivePath) = 0;
    virtual void Stop() = 0;
    virtual void StopCdAccess() = 0;

    // The position in the play order; negative before the first play.
    virtual int Current() const = 0;
    // Track indexes in playing order.
    virtual const std::vector<int>& PlayOrder() const = 0;
};
