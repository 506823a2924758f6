#pragma once
// What the three DVD engines share: the speed cycles, the chapter moves, the stream
// tables with their cycling and preferred-language selection, the drive of the open disc
// and the texts. An engine derives from it and supplies its player's or device's side
// through the hooks below.
#include "Lumaro/player/engine/DvdEngine.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

class DvdEngineHost;

// Speed states: 1 normal; 2-4 forward ×2, ×4, ×8; 5-7 backwards ×2, ×4, ×8; 8-10 slow
// ×1/2, ×1/4, ×1/8.
enum DvdSpeedState : std::uint8_t {
    dssNormal = 1,
    dssForward2 = 2,
    dssForward8 = 4,
    dssBackward2 = 5,
    dssBackward8 = 7,
    dssSlow2 = 8,
    dssSlow8 = 10,
};

enum class DvdSpeedOperation { FastForward, SlowForward, PlayBackwards, PlayNormal };

// The state an operation moves to from the given state.
std::uint8_t NextDvdSpeedState(DvdSpeedOperation operation, std::uint8_t state);

struct DvdAudioEntry {
    int stream = 0;
    std::wstring name;
    // The language code or LCID, as the engine reads it.
    std::uint32_t language = 0;
    int format = 0;
    // Channels as the texts show them.
    int channels = 0;
};

struct DvdSubtitleEntry {
    int stream = 0;
    std::wstring name;
    std::uint32_t language = 0;
    int extension = 0;
};

// The last entry whose stream number is not above the player's, 0 when there is none.
template <typename Entry>
int CurrentStreamIndex(std::span<const Entry> entries, int streamNumber)
{
    int index = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].stream <= streamNumber)
            index = static_cast<int>(i);
    }
    return index;
}

// "T:01 C:02" and "hh:mm:ss" (every number two digits at least).
std::wstring DvdTitleChapterText(int title, int chapter);
std::wstring DvdClockText(int hours, int minutes, int seconds);

class DvdEngineBase : public DvdEngine {
public:
    static constexpr int kMaxTitles = 99;
    static constexpr int kMaxAudio = 8;
    static constexpr int kMaxSubtitles = 32;

    explicit DvdEngineBase(DvdEngineHost* host) : host_(host) {}

    HRESULT PlayNormal() override;
    HRESULT SlowForward() override;
    HRESULT FastForward() override;
    HRESULT PlayBackwards() override;
    BOOL NextChapter() override;
    BOOL PreviousChapter() override;
    int GetPlayState() override { return speedState_; }
    HRESULT ChangeSubtitle() override;
    HRESULT ChangeAngle() override;
    HRESULT ChangeLanguage() override;
    void GetSpeed(int* speed) override;
    void GetSubtitleText(std::wstring* text) override;
    void GetAudioText(std::wstring* text) override;
    void GetAngleText(std::wstring* text) override;
    BOOL IsOnDrive(const std::wstring& drive) override;
    HRESULT ApplyPreferredSubtitle() override;
    HRESULT ApplyPreferredAudio() override;
    BOOL IsPaused() override { return paused_; }

    int AudioCount() const { return audioCount_; }
    int SubtitleCount() const { return subtitleCount_; }
    const DvdAudioEntry& AudioEntry(int index) const { return audioStreams_[static_cast<std::size_t>(index)]; }
    const DvdSubtitleEntry& SubtitleEntry(int index) const { return subtitleStreams_[static_cast<std::size_t>(index)]; }

protected:
    ~DvdEngineBase() = default;

    // The engine's player or device side.
    virtual bool IsOpen() const = 0;
    // Sends the speed of the new state; the speed operations return its result.
    virtual HRESULT SendSpeed(DvdSpeedOperation operation, std::uint8_t state) = 0;
    // The chapter move itself, with what the engine does after it; the operation's result.
    virtual BOOL MoveChapter(bool next) = 0;
    // Read the tables again (through StoreAudioTable and StoreSubtitleTable).
    virtual void RefreshAudioTable() = 0;
    virtual void RefreshSubtitleTable() = 0;
    // The table index of the current audio stream, as the engine learns it.
    virtual int CurrentAudioIndex() = 0;
    // The current subpicture: its table index and whether it is shown.
    virtual void ReadSubpicture(int* index, bool* shown) = 0;
    // The current angle (0 when unknown) and the angles of the current title.
    virtual int CurrentAngle() = 0;
    virtual int AngleCount() = 0;
    // The texts' language name of a table name and the audio format text ("DD ").
    virtual std::wstring LanguageName(const std::wstring& name) const { return name; }
    virtual const wchar_t* AudioFormatText(int format) const = 0;
    // The preferred languages' two-letter codes; null when none is set.
    virtual const char* PreferredAudioCode() const;
    virtual const char* PreferredSubtitleCode() const;

    // Replace a table (cut to its limit): a different count marks the list changed.
    void StoreAudioTable(std::span<const DvdAudioEntry> entries);
    void StoreSubtitleTable(std::span<const DvdSubtitleEntry> entries);
    // What Open resets; the drive is the mount (or folder) that holds the disc's path.
    void ResetForOpen(const std::wstring& ifoPath);
    void ResetForClose();
    // Sets or clears the paused flag and tells the host when it changed.
    void SetPaused(bool paused);
    // Run when paused, else the given result.
    HRESULT RunWhenPaused(HRESULT result);

    DvdEngineHost* host_;
    std::uint8_t speedState_ = dssNormal;
    std::uint8_t stillFlag_ = 0;
    int paused_ = 0;
    std::uint8_t titleCount_ = 0;
    std::array<std::uint16_t, kMaxTitles> chaptersPerTitle_{};
    std::array<DvdAudioEntry, kMaxAudio> audioStreams_{};
    std::uint8_t audioCount_ = 0;
    std::array<DvdSubtitleEntry, kMaxSubtitles> subtitleStreams_{};
    std::uint8_t subtitleCount_ = 0;
    int audioListChanged_ = 0;
    int subtitleListChanged_ = 0;
    int preferredAudioApplied_ = 0;
    int preferredSubtitleApplied_ = 0;

private:
    HRESULT CycleSpeed(DvdSpeedOperation operation);
    bool SelectPreferred(bool audio);

    // The open disc's drive: mount point and device node; empty while closed.
    std::wstring driveMount_;
    std::wstring driveNode_;
};
