#pragma once
// The DVD engine of the Xcard output over the card's own DVD control: the control plays
// the disc on the card's output and reports its status on a thread of its own. The
// engine keeps the last status under its lock; a report that the disc went back to
// normal play (or a seek) resets the speed and the pause there and marks the change,
// and the engine thread's next poll (TestBackToNormal) reports it, with the pause
// change to the host on the engine thread.
#include "Lumaro/player/dvd/DvdDeviceEngine.h"
#include "platform/com/ComPtr.h"
#include "platform/devices/XcardDecoderInterfaces.h"
#include "platform/devices/XcardDvdInterfaces.h"
#include "platform/dshow/core/VideoInterfaces.h"

#include <array>
#include <cstdint>
#include <mutex>

class XcardDvdEngine final : public DvdDeviceEngine {
public:
    explicit XcardDvdEngine(DvdEngineHost* host) : DvdDeviceEngine(host) {}
    ~XcardDvdEngine();
    XcardDvdEngine(const XcardDvdEngine&) = delete;
    XcardDvdEngine& operator=(const XcardDvdEngine&) = delete;

    BOOL Open(HWND videoWindow, const std::wstring& ifoPath, BOOL wide, int parentalLevel, BOOL* regionError) override;
    HRESULT Close() override;
    BOOL MenuAction(int key) override;
    HRESULT ShowMenu(int kind) override;
    BOOL NextChapter() override;
    BOOL PreviousChapter() override;
    HRESULT PlayNormal() override;
    HRESULT SlowForward() override;
    HRESULT FastForward() override;
    HRESULT PlayBackwards() override;
    HRESULT NormalSpeed() override;
    HRESULT Resume() override;
    HRESULT Pause() override;
    HRESULT Run() override;
    int GetPlayState() override;
    void SetVolume(BOOL mute, int level) override;
    void GetSpeed(int* speed) override;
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
    HRESULT Reserved(LONG) override { return E_NOTIMPL; }
    void SaveState(IStream* stream) override;
    void RestoreState(IStream* stream) override;
    // The preferred audio language goes to the control at Open.
    HRESULT ApplyPreferredAudio() override { return S_OK; }
    BOOL IsPaused() override;
    HRESULT FrameStep() override;
    BOOL IsInMenu() override;
    HRESULT SelectAtPosition(int, int) override { return S_OK; }
    HRESULT ActivateAtPosition(int, int) override { return S_OK; }
    HRESULT GetBrightness(int* value) override;
    HRESULT GetSaturation(int* value) override;
    HRESULT GetContrast(int* value) override;
    HRESULT SetBrightness(int value) override;
    HRESULT SetSaturation(int value) override;
    HRESULT SetContrast(int value) override;
    HRESULT GetTvStandard(int* value) override;
    HRESULT GetOutputFlags(int* value) override;
    HRESULT SetOutputFlags(int value) override;
    HRESULT GetOutputIndex(int* value) override;
    HRESULT SetOutputIndex(int value) override;
    HRESULT GetAspectMode(int* value) override;
    HRESULT SetAspectMode(int value) override;
    BOOL GetAspectRatio(float* ratio) override;

protected:
    bool IsOpen() const override { return control_ != nullptr; }
    HRESULT SendSpeed(DvdSpeedOperation operation, std::uint8_t state) override;
    BOOL MoveChapter(bool next) override;
    void RefreshAudioTable() override;
    void RefreshSubtitleTable() override;
    int CurrentAudioIndex() override;
    void ReadSubpicture(int* index, bool* shown) override;
    int CurrentAngle() override;

private:
    // The control's reports, on its own thread.
    static void OnReport(int kind, const void* data, void* context);
    // Back to normal speed and out of the pause; called with lock_ held.
    void BackToNormal();
    bool Current(LONG kind, DWORD* value);
    // Opens the control's interfaces and the disc; false after a logged failure.
    bool StartControl(const std::wstring& folder, BOOL wide, BOOL* regionError);
    void ReadTitleTable();
    void Release();
    std::uint32_t StatusWord(std::size_t index) const;

    // Guards the status, the extra values, the change flags, and the speed and pause the
    // control's thread changes; recursive because the speed operations nest.
    mutable std::recursive_mutex lock_;
    std::array<std::uint8_t, XcardDvdStatusSize> status_{};
    std::array<std::uint32_t, 2> extra_{};
    int changedFlag_ = 0;
    // The pause flag changed off the engine thread: the next poll tells the host.
    bool pauseChangePending_ = false;

    ComPtr<IXcardDvdControl> control_;
    ComPtr<IXcardPicture> picture_;
    ComPtr<IXcardOutput> output_;
    ComPtr<IBasicAudio> volume_;
    ComPtr<IXcardAudio> aspect_;
    ComPtr<IBasicVideo2> video_;
};
