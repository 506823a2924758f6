#pragma once
// The movie engine the playback engine plays some MP4 items with instead of a graph.
// Times are in 100-ns units. The engine owns one (MovieEngine).
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>

class QtMovieEngine {
public:
    virtual ~QtMovieEngine() = default;

    virtual HRESULT Open(const std::wstring& path) = 0;
    virtual HRESULT Play(std::int64_t start) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // From the start at normal rate.
    virtual void Restart() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual void SeekTo(std::int64_t time) = 0;
    // Kept between 0 and one second before the end.
    virtual void SkipForward(int seconds) = 0;
    virtual void SkipBack(int seconds) = 0;
    // Nothing is written without a movie.
    virtual void GetPosition(std::int64_t* position) = 0;
    virtual void GetDuration(std::int64_t* duration) = 0;
    // Hours, minutes and seconds of at least two digits each, joined by ":".
    virtual void GetPositionText(std::wstring* text) = 0;
    virtual void GetDurationText(std::wstring* text) = 0;
    // level 0..100.
    virtual void SetVolume(bool mute, int level) = 0;
    virtual bool IsPaused() = 0;
};
