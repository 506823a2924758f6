#pragma once
// The DVD engine of the Xcard output over the card's REELmagic MCI device: the device
// plays the disc on the card's own output, and the engine sends it the DVD command
// (0x900) with item codes, reads its tables and time codes, and mirrors its speed, still
// and paused state.
#include "Lumaro/player/dvd/DvdDeviceEngine.h"
#include "platform/devices/mci/Mci.h"

#include <array>
#include <cstdint>
#include <vector>

// A time code: hours, minutes and seconds as two BCD digits a byte from the top, then
// the frames (BCD in the low six bits) with the frame-rate flag in the top two bits.
struct DvdTimeCode {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};
DvdTimeCode SplitDvdTimeCode(std::uint32_t code);
// A time code of h, m, s with the frame byte of another code.
std::uint32_t MakeDvdTimeCode(int hours, int minutes, int seconds, std::uint32_t frameByteFrom);

// The device's tables, read from buffers of their fixed sizes.
struct MciTitleTable {
    int count = 0;
    std::array<std::uint8_t, 100> angles{};
    std::array<std::uint16_t, 99> chapters{};
};
constexpr std::size_t kMciTitleTableSize = 302;
constexpr std::size_t kMciAudioTableSize = 156;
constexpr std::size_t kMciSubtitleTableSize = 292;
// Titles beyond 99 are cut off.
MciTitleTable ParseMciTitleTable(const std::uint8_t* table);
// The present streams in order: the name is the code's two letters in upper case, or the
// stream's number + 1 when it has no code (the code is then 0).
std::vector<DvdAudioEntry> ParseMciAudioTable(const std::uint8_t* table);
std::vector<DvdSubtitleEntry> ParseMciSubtitleTable(const std::uint8_t* table);

class MciDvdEngine final : public DvdDeviceEngine {
public:
    explicit MciDvdEngine(DvdEngineHost* host) : DvdDeviceEngine(host) {}
    ~MciDvdEngine();
    MciDvdEngine(const MciDvdEngine&) = delete;
    MciDvdEngine& operator=(const MciDvdEngine&) = delete;

    BOOL Open(HWND videoWindow, const std::wstring& ifoPath, BOOL wide, int parentalLevel, BOOL* regionError) override;
    HRESULT Close() override;
    BOOL MenuAction(int key) override;
    HRESULT ShowMenu(int kind) override;
    HRESULT NormalSpeed() override;
    HRESULT Resume() override;
    HRESULT Pause() override;
    HRESULT Run() override;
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
    HRESULT Reserved(LONG value) override;
    void SaveState(IStream* stream) override;
    void RestoreState(IStream* stream) override;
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

    MCIDEVICEID DeviceId() const { return deviceId_; }

protected:
    bool IsOpen() const override { return deviceId_ != 0; }
    HRESULT SendSpeed(DvdSpeedOperation operation, std::uint8_t state) override;
    BOOL MoveChapter(bool next) override;
    void RefreshAudioTable() override;
    void RefreshSubtitleTable() override;
    int CurrentAudioIndex() override;
    void ReadSubpicture(int* index, bool* shown) override;
    int CurrentAngle() override;

private:
    enum class QueryResult { Failed, NoData, Answered };

    // The DVD command with the item and the parameters the flags mark valid.
    MCIERROR Send(DWORD_PTR item, DWORD flags, DWORD_PTR param1 = 0, DWORD_PTR param2 = 0, DWORD_PTR* answer = nullptr);
    QueryResult Query(DWORD_PTR what, DWORD_PTR argument, DWORD_PTR* answer);
    // The current value of query 4 (audio 1, subpicture 2, angle 3, title 4, chapter 7).
    bool Current(DWORD_PTR what, DWORD_PTR* value);
    // The device allows the command now (query 7).
    bool Allows(DWORD_PTR item);
    // The total and current time codes (query 6).
    QueryResult TimeCodes(std::uint32_t* total, std::uint32_t* current);
    HRESULT GetProperty(DWORD property, int* value);
    HRESULT SetProperty(DWORD property, int value);
    HRESULT GetVideoSetting(DWORD item, int* value);
    HRESULT SetVideoSetting(DWORD item, int value);
    void ReadTitleTable();

    MCIDEVICEID deviceId_ = 0;
    std::array<std::uint8_t, 100> anglesPerTitle_{};
};
