#pragma once
// The movie engine: plays the sound of an MP4 movie (purchased music that the playback
// graph does not take) through a small graph of its own, the system's QuickTime source
// feeding the audio renderer. A hidden window of the engine thread polls the movie
// every 50 ms and posts WM_APP+1 to the notify window when the movie finished. Movies
// whose tracks are encrypted do not open. All calls come from the engine thread.
#include "Lumaro/player/engine/QtMovieEngine.h"
#include "platform/com/ComPtr.h"
#include "platform/window/WindowTypes.h"

struct IBasicAudio;
struct IGraphBuilder;
struct IMediaControl;
struct IMediaEventEx;
struct IMediaSeeking;

// Whether a track's sample entry is encrypted ("drms", "drmi", "enca", "encv", ...);
// a file that cannot be read counts as not encrypted.
bool Mp4HasEncryptedTrack(const std::wstring& path);

class MovieEngine final : public QtMovieEngine {
public:
    explicit MovieEngine(HWND notifyWindow);
    ~MovieEngine() override;
    MovieEngine(const MovieEngine&) = delete;
    MovieEngine& operator=(const MovieEngine&) = delete;

    HRESULT Open(const std::wstring& path) override;
    HRESULT Play(std::int64_t start) override;
    void Pause() override;
    void Resume() override;
    void Restart() override;
    void Stop() override;
    void Close() override;
    void SeekTo(std::int64_t time) override;
    void SkipForward(int seconds) override;
    void SkipBack(int seconds) override;
    void GetPosition(std::int64_t* position) override;
    void GetDuration(std::int64_t* duration) override;
    void GetPositionText(std::wstring* text) override;
    void GetDurationText(std::wstring* text) override;
    void SetVolume(bool mute, int level) override;
    bool IsPaused() override { return paused_; }

    // The movie volume of 256 the last SetVolume set (negative while muted).
    int MovieVolume() const { return movieVolume_; }

private:
    static LRESULT TimerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Idle();
    void SetRate(bool playing);
    void StopTimer();
    void ApplyVolume();

    HWND notifyWindow_;
    HWND timerWindow_ = nullptr;
    bool paused_ = false;
    std::int64_t duration_ = 0;
    int movieVolume_ = 256;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaSeeking> seeking_;
    ComPtr<IMediaEventEx> events_;
    ComPtr<IBasicAudio> audio_;
};
