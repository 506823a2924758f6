#pragma once
// The DVD engine of every output but the Xcard's: the DVD Navigator in the playback
// engine's primary graph (built through DvdGraphServices), driven through its
// IDvdControl2 and read through its IDvdInfo2. The navigator's graph events (stills,
// rate changes, the disc going away, errors) are taken on the UI thread by
// ProcessEvents; every other operation runs on the engine thread. The two threads
// share only the still and rate words the events set.
#include "Lumaro/player/dvd/DvdEngineBase.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/core/DvdInterfaces.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/VideoInterfaces.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class DvdGraphServices;
struct IFullScreenFrame;

class DsDvdEngine final : public DvdEngineBase {
public:
    DsDvdEngine(DvdEngineHost* host, DvdGraphServices* services) : DvdEngineBase(host), services_(services) {}
    ~DsDvdEngine() = default;
    DsDvdEngine(const DsDvdEngine&) = delete;
    DsDvdEngine& operator=(const DsDvdEngine&) = delete;

    // The graph's pending events, on the UI thread; player events go out through the frame.
    void ProcessEvents(IFullScreenFrame* frame);

    BOOL Open(HWND videoWindow, const std::wstring& ifoPath, BOOL wide, int parentalLevel, BOOL* regionError) override;
    HRESULT Close() override;
    BOOL MenuAction(int key) override;
    HRESULT ShowMenu(int kind) override;
    HRESULT NormalSpeed() override;
    HRESULT Resume() override;
    HRESULT Pause() override;
    HRESULT Run() override;
    HRESULT ChangeAngle() override;
    HRESULT ChangeLanguage() override;
    void SetVolume(BOOL mute, int level) override;
    BOOL TestBackToNormal() override;
    int GetDomain() override;
    BOOL SelectAudioStream(int index) override;
    BOOL SelectSubpicture(int index, BOOL show) override;
    HRESULT SelectAngle(int angle) override;
    HRESULT PlayChapter(int chapter) override;
    HRESULT PlayChapterInTitle(int title, int chapter) override;
    void GetTimes(std::int64_t* position, std::int64_t* duration) override;
    void GetPositionText(std::wstring* titleChapter, std::wstring* elapsed, std::wstring* total) override;
    HRESULT PlayAtTime(int title, int chapter, int hours, int minutes, int seconds) override;
    int GetChapter() override;
    int GetTitle() override;
    void Seek(std::int64_t time) override;
    HRESULT Reserved(LONG) override { return 0; }
    void SaveState(IStream* stream) override;
    void RestoreState(IStream* stream) override;
    // The preferred languages go to the navigator at Open.
    HRESULT ApplyPreferredSubtitle() override { return S_OK; }
    HRESULT ApplyPreferredAudio() override { return S_OK; }
    HRESULT FrameStep() override;
    BOOL IsInMenu() override;
    HRESULT SelectAtPosition(int x, int y) override;
    HRESULT ActivateAtPosition(int x, int y) override;
    // The picture and TV settings belong to the Xcard output.
    HRESULT GetBrightness(int*) override { return S_OK; }
    HRESULT GetSaturation(int*) override { return S_OK; }
    HRESULT GetContrast(int*) override { return S_OK; }
    HRESULT SetBrightness(int) override { return S_OK; }
    HRESULT SetSaturation(int) override { return S_OK; }
    HRESULT SetContrast(int) override { return S_OK; }
    HRESULT GetTvStandard(int*) override { return S_OK; }
    HRESULT GetOutputFlags(int*) override { return S_OK; }
    HRESULT SetOutputFlags(int) override { return S_OK; }
    HRESULT GetOutputIndex(int*) override { return S_OK; }
    HRESULT SetOutputIndex(int) override { return S_OK; }
    HRESULT GetAspectMode(int*) override { return S_OK; }
    HRESULT SetAspectMode(int) override { return S_OK; }
    BOOL GetAspectRatio(float*) override { return FALSE; }

protected:
    bool IsOpen() const override { return control_ != nullptr; }
    HRESULT SendSpeed(DvdSpeedOperation operation, std::uint8_t state) override;
    BOOL MoveChapter(bool next) override;
    void RefreshAudioTable() override;
    void RefreshSubtitleTable() override;
    int CurrentAudioIndex() override;
    void ReadSubpicture(int* index, bool* shown) override;
    int CurrentAngle() override;
    int AngleCount() override;
    const wchar_t* AudioFormatText(int format) const override;

private:
    // One event of the graph: stills and rates are noted, errors and an ejected disc stop.
    void HandleEvent(LONG code, LONG_PTR param1, IFullScreenFrame* frame);
    // Open's steps; false after a logged failure.
    bool CreateNavigator(ComPtr<IBaseFilter>& navigator);
    bool ApplyNavigatorSettings(const std::wstring& ifoPath, BOOL wide, int parentalLevel);
    bool QueryGraphInterfaces();
    void ReadTitleTable();
    bool IsAborting() const;
    void ReleaseInterfaces();
    // The current place; false when the navigator cannot say.
    bool Location(DVD_PLAYBACK_LOCATION2* location);
    // Hours, minutes and seconds of the title's length; false when unknown.
    bool TotalTime(DVD_HMSF_TIMECODE* total);

    DvdGraphServices* services_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IDvdControl2> control_;
    ComPtr<IDvdInfo2> info_;
    ComPtr<IMediaControl> mediaControl_;
    ComPtr<IMediaSeeking> seeking_;
    ComPtr<IMediaPosition> position_;
    ComPtr<IBasicAudio> audio_;
    ComPtr<IVideoFrameStep> frameStep_;
    // The event interface is also read on the UI thread: the lock guards the pointer.
    std::mutex eventsLock_;
    ComPtr<IMediaEventEx> events_;
    // 0 stopped, 1 paused, 2 running.
    int graphState_ = 0;
    // Set by the navigator's events on the UI thread, read on the engine thread.
    std::atomic<double> rate_{1.0};
    std::atomic<int> stillEvent_{0};
};
