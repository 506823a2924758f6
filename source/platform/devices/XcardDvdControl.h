#pragma once
// The simulated DVD control of the Xcard board. It reads the disc's real structure
// (titles, chapters, angles, streams, durations), keeps a position that runs with the
// current clock at the control's rate, a domain (title or one of two menus whose
// buttons are the disc's titles), the selected streams and angle and the paused state,
// and applies the commands a real card would. A thread of its own calls the callback:
// the 32-byte status every half second of clock time and after every change, the two
// extra values once after Play, and a back-to-normal report when a scan reaches either
// end of the title. It draws no picture: the card has its own output, and its
// IBasicVideo2 refuses GetCurrentImage. Every call goes to a process-wide log for tests,
// and a test can make the next calls of an operation fail.
#include "platform/com/ComObject.h"
#include "platform/devices/XcardDecoderControls.h"
#include "platform/devices/XcardDecoderInterfaces.h"
#include "platform/devices/XcardDvdInterfaces.h"
#include "platform/devices/XcardDvdNoPicture.h"
#include "platform/devices/mci/DvdDiscStructure.h"
#include "platform/dshow/core/VideoInterfaces.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The calls since the last clear, in order, as "Operation argument ...".
std::vector<std::string> XcardDvdControlLog();
void ClearXcardDvdControlLog();
// The next `times` calls of the named operation ("InitWithPath", "Play") fail with
// E_FAIL; 0 ends it.
void FailXcardDvdControlOperation(const std::string& operation, int times);
// How often the controls called their callbacks with the kind (0, 1 or 3) since the
// process started, and a wait until that count reaches `count`.
std::uint64_t XcardDvdControlReports(int kind);
void WaitForXcardDvdControlReports(int kind, std::uint64_t count);

class XcardDvdControl final : public ComObject<IXcardDvdControl, IXcardFrameStep, IXcardPicture, IXcardOutput,
                                               IXcardAudio, IBasicAudio, XcardDvdNoPicture> {
public:
    XcardDvdControl() = default;
    ~XcardDvdControl() override;

    HRESULT PlayChapterInTitle(LONG title, LONG chapter) override;
    HRESULT Stop() override;
    HRESULT Seek(LONG seconds) override;
    HRESULT PlayChapter(LONG chapter) override;
    HRESULT PreviousChapter() override;
    HRESULT NextChapter() override;
    HRESULT PlayForward(double rate) override;
    HRESULT PlayBackward(double rate) override;
    HRESULT ShowMenu(LONG kind) override;
    HRESULT ResumeFromMenu() override;
    HRESULT MenuUp() override { return MoveButton("MenuUp", -1); }
    HRESULT MenuDown() override { return MoveButton("MenuDown", 1); }
    HRESULT MenuLeft() override { return MoveButton("MenuLeft", -1); }
    HRESULT MenuRight() override { return MoveButton("MenuRight", 1); }
    HRESULT MenuActivate() override;
    HRESULT Pause() override;
    HRESULT Run() override;
    HRESULT SetMenuLanguage(WORD language) override;
    HRESULT SelectAudioStream(LONG index) override;
    HRESULT SelectSubpicture(LONG index, BOOL show) override;
    HRESULT SelectAngle(LONG angle) override;
    HRESULT InitWithPath(const wchar_t* folder) override;
    HRESULT ReleaseDisc() override;
    HRESULT Play() override;
    HRESULT SetCallback(XcardDvdCallback callback, void* context) override;
    HRESULT GetTitleCount(BYTE* count) override;
    HRESULT GetChapterCount(LONG title, WORD* count) override;
    HRESULT GetAngleCount(LONG title, BYTE* count) override;
    HRESULT GetAudioCount(BYTE* count) override;
    HRESULT GetAudioAttributes(LONG index, BYTE* mode, BYTE* quantization, BYTE* channelsMinusOne, WORD* language,
                               BYTE* languageExtension, BYTE* format, BYTE* sampleRate) override;
    HRESULT GetSubpictureCount(BYTE* count) override;
    HRESULT GetSubpictureAttributes(LONG index, WORD* language, BYTE* extension) override;
    HRESULT SaveState(BYTE* state) override;
    HRESULT RestoreState(const BYTE* state) override;
    HRESULT SetPreferredVideoMode(LONG mode) override;
    HRESULT GetVideoModes(DWORD* modes) override;
    HRESULT SetAudioLanguage(WORD language) override;
    HRESULT GetAspect(DWORD* aspect) override;
    HRESULT GetCurrent(LONG kind, DWORD* value) override;

    // IXcardFrameStep
    HRESULT Step(DWORD frames) override;

    // The picture, TV output and audio mode, kept as the decoder keeps them.
    HRESULT SetBrightness(DWORD value) override;
    HRESULT SetSaturation(DWORD value) override;
    HRESULT SetContrast(DWORD value) override;
    HRESULT GetBrightness(DWORD* value) override;
    HRESULT GetSaturation(DWORD* value) override;
    HRESULT GetContrast(DWORD* value) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT GetOutputFlags(DWORD* flags) override;
    HRESULT SetOutputFlags(DWORD flags) override;
    HRESULT GetHdtvMode(DWORD* index) override;
    HRESULT SetHdtvMode(DWORD index) override;
    HRESULT SetAudioMode(DWORD mode) override;
    HRESULT SetAudioChannel(DWORD channel) override;
    HRESULT GetAudioMode(DWORD* mode) override;

    // IBasicAudio and the IDispatch both video and audio interfaces derive from.
    HRESULT put_Volume(LONG volume) override;
    HRESULT get_Volume(LONG* volume) override;
    HRESULT put_Balance(LONG) override { return E_NOTIMPL; }
    HRESULT get_Balance(LONG*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

private:
    enum class Need { Nothing, Disc, Title, Menu };

    // Logs the call and answers whether it may go on: E_FAIL when a test made it
    // fail, E_UNEXPECTED when the control is not in the state the operation needs.
    // Called with lock_ held.
    HRESULT Enter(const std::string& call, Need need);
    HRESULT MoveButton(const char* name, int step);
    std::int64_t PositionMs() const;
    void Settle();
    const DvdTitleStructure& Title() const { return disc_.titles[static_cast<std::size_t>(title_ - 1)]; }
    int ChapterAt(std::int64_t positionMs) const;
    void PlayFrom(int title, std::int64_t positionMs);
    void SetRate(int rateEighths);
    void Changed();
    std::array<std::uint32_t, 8> Status() const;
    // When a scan reaches the title's end or start, in clock milliseconds; 0 when none runs.
    std::uint64_t ScanEndTime() const;
    void StopReporting(std::unique_lock<std::mutex>& hold);
    void Report();

    std::mutex lock_;
    std::condition_variable wake_;
    XcardDecoderControls controls_;
    DvdDiscStructure disc_;
    bool hasDisc_ = false;
    bool playing_ = false;
    int title_ = 1;
    std::uint32_t domain_ = XcardDvdDomainTitle;
    int button_ = 1;
    bool paused_ = false;
    int rateEighths_ = 8;
    std::int64_t anchorPositionMs_ = 0;
    std::uint64_t anchorTime_ = 0;
    int audio_ = 0;
    int subpicture_ = 0;
    bool subpictureShown_ = false;
    int angle_ = 1;
    LONG volume_ = 0;
    LONG videoMode_ = 2;

    XcardDvdCallback callback_ = nullptr;
    void* context_ = nullptr;
    bool stopping_ = false;
    bool statusDirty_ = false;
    bool extraDue_ = false;
    int backToNormalDue_ = 0;
    std::uint64_t nextStatusTime_ = 0;
    std::thread reporter_;
};
