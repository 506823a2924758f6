#pragma once
// The "DVD Navigator": plays a DVD folder (SetDVDDirectory) through libdvdnav, which
// runs the disc's own program (first play, menus, titles, jumps) and hands out the disc
// block by block. A reader thread of the filter, running while the filter is paused or
// running, takes the blocks apart (DvdPacks.h), cuts each stream into decoder units
// (ElementaryFramer.h) and delivers them on three output pins, in this order: "Video"
// (MPEG-2), "Audio" (the chosen audio stream; its coding as the first title set's first
// stream gives it) and "SubPicture" (DvdSubpictureSamples.h: the chosen subpicture
// stream, the colour table and the menu's highlighted button). Units keep their
// presentation times, taken onto the graph's stream time one navigation pack at a time,
// so jumps and cell joins play on without gaps.
//
// Events to the graph: EC_DVD_DOMAIN_CHANGE, EC_DVD_TITLE_CHANGE, EC_DVD_CHAPTER_START
// as the disc moves on; EC_DVD_STILL_ON (a still picture: the last picture is pushed out
// of the decoder with a sequence end) and EC_DVD_STILL_OFF; EC_DVD_PLAYBACK_RATE_CHANGE
// (the rate x 10,000) after PlayForwards and PlayBackwards; EC_DVD_DISC_EJECTED when
// the disc's files go away; EC_DVD_ERROR with a DVD_ERROR code, after which nothing
// more plays: DVD_ERROR_IncompatibleSystemAndDecoderRegions when the disc refuses the
// region of the setting "DvdRegion" (0 accepts every disc), DVD_ERROR_CopyProtectFail
// at the first scrambled block (this build decrypts nothing) and DVD_ERROR_Unexpected
// when the disc cannot be read; DVD_ERROR_LowParentalLevel when a title starts whose
// parental IDs the disc's parental management does not allow at the level and country
// chosen (SelectParentalLevel, SelectParentalCountry; libdvdnav has no parental
// management of its own, so the navigator checks each title it enters).
//
// Commands run at once under the navigator's lock; DVD_CMD_FLAG_Flush also flushes the
// pins around commands that move to another place, so that it shows at once (menu
// activations always flush), and DVD_CMD_FLAG_Block therefore needs no wait. Stream
// choices take effect with what the reader reads next, up to a second after the
// pictures shown: a flush in place would skip what it read ahead. So do rates
// (PlayForwards): the units read after the change carry times at that rate, so the
// renderer shows them faster or slower, and no sound is delivered at a rate other than 1.
//
// Backward play (PlayBackwards, in a title only and not after the disc's end) starts at
// the navigation unit of the picture shown and shows the first key picture of each unit
// (libdvdnav reads forwards only): the unit's navigation pack tells where that picture
// ends, and a time search then goes back by the unit's length. Each picture is due the
// unit's length divided by the rate after the one before, and is pushed out of the
// decoder with a sequence end. At the title's start backward play ends by itself: the
// disc plays on forwards at the normal rate from that unit, with
// EC_DVD_PLAYBACK_RATE_CHANGE 10,000. PlayForwards out of backward play goes on from the
// start of the unit shown.
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/DvdInterfaces.h"
#include "platform/dshow/core/OutputPin.h"
#include "platform/dshow/dvd/DvdDisc.h"
#include "platform/dshow/dvd/DvdPlaceState.h"
#include "platform/dshow/dvd/DvdSubpictureSamples.h"
#include "platform/dshow/dvd/ElementaryFramer.h"
#include "platform/dshow/dvd/PinQueue.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace dvdlib {
struct dvdnav_s;
}

namespace dvd {

class DvdNavigator;

class DvdOutputPin : public CBaseOutputPin {
public:
    DvdOutputPin(DvdNavigator& navigator, CriticalSection& lock, std::wstring name, LONG bufferBytes, LONG buffers);

    // Before the pin connects.
    void SetType(const CMediaType& type) { type_ = type; }

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // The navigator keeps its own pace: quality reports are taken and dropped.
    HRESULT Notify(IBaseFilter*, Quality) override { return S_OK; }

    // One unit in one sample; start is kNoSampleTime for an untimed unit.
    HRESULT DeliverUnit(std::span<const std::uint8_t> bytes, REFERENCE_TIME start, bool discontinuity);

private:
    CMediaType type_;
    const LONG bufferBytes_;
    const LONG buffers_;
};

inline constexpr REFERENCE_TIME kNoSampleTime = INT64_MIN;

class DvdNavigator : public WithInterfaces<CBaseFilter, IDvdControl2, IDvdInfo2> {
public:
    static constexpr CLSID Clsid = MakeGuid("9B8C4620-2C1A-11D0-8493-00A02438AD48");

    DvdNavigator();
    ~DvdNavigator() override;

    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int index) override;
    HRESULT Stop() override;
    HRESULT Pause() override;

    // IDvdControl2
    HRESULT PlayTitle(ULONG title, DWORD flags, IDvdCmd** command) override;
    HRESULT PlayChapterInTitle(ULONG title, ULONG chapter, DWORD flags, IDvdCmd** command) override;
    HRESULT PlayAtTimeInTitle(ULONG title, DVD_HMSF_TIMECODE* time, DWORD flags, IDvdCmd** command) override;
    HRESULT PlayAtTime(DVD_HMSF_TIMECODE* time, DWORD flags, IDvdCmd** command) override;
    HRESULT PlayChapter(ULONG chapter, DWORD flags, IDvdCmd** command) override;
    HRESULT PlayPrevChapter(DWORD flags, IDvdCmd** command) override;
    HRESULT PlayNextChapter(DWORD flags, IDvdCmd** command) override;
    HRESULT PlayForwards(double speed, DWORD flags, IDvdCmd** command) override;
    HRESULT PlayBackwards(double speed, DWORD flags, IDvdCmd** command) override;
    HRESULT ShowMenu(DVD_MENU_ID menu, DWORD flags, IDvdCmd** command) override;
    HRESULT Resume(DWORD flags, IDvdCmd** command) override;
    HRESULT SelectRelativeButton(DVD_RELATIVE_BUTTON button) override;
    HRESULT ActivateButton() override;
    HRESULT SelectButton(ULONG button) override;
    HRESULT SelectAtPosition(POINT point) override;
    HRESULT ActivateAtPosition(POINT point) override;
    HRESULT SelectAudioStream(ULONG stream, DWORD flags, IDvdCmd** command) override;
    HRESULT SelectSubpictureStream(ULONG stream, DWORD flags, IDvdCmd** command) override;
    HRESULT SetSubpictureState(BOOL show, DWORD flags, IDvdCmd** command) override;
    HRESULT SelectAngle(ULONG angle, DWORD flags, IDvdCmd** command) override;
    HRESULT SelectParentalLevel(ULONG level) override;
    HRESULT SelectParentalCountry(BYTE country[2]) override;
    HRESULT SelectVideoModePreference(ULONG mode) override;
    HRESULT SelectDefaultMenuLanguage(LCID language) override;
    HRESULT SelectDefaultAudioLanguage(LCID language, DVD_AUDIO_LANG_EXT extension) override;
    HRESULT SelectDefaultSubpictureLanguage(LCID language, DVD_SUBPICTURE_LANG_EXT extension) override;
    HRESULT SetDVDDirectory(LPCWSTR path) override;
    HRESULT SetOption(DVD_OPTION_FLAG option, BOOL enabled) override;
    HRESULT SetState(IDvdState* state, DWORD flags, IDvdCmd** command) override;

    // IDvdInfo2
    HRESULT GetCurrentDomain(DVD_DOMAIN* domain) override;
    HRESULT GetCurrentLocation(DVD_PLAYBACK_LOCATION2* location) override;
    HRESULT GetTotalTitleTime(DVD_HMSF_TIMECODE* time, ULONG* timeCodeFlags) override;
    HRESULT GetCurrentButton(ULONG* available, ULONG* current) override;
    HRESULT GetCurrentAngle(ULONG* available, ULONG* current) override;
    HRESULT GetCurrentAudio(ULONG* available, ULONG* current) override;
    HRESULT GetCurrentSubpicture(ULONG* available, ULONG* current, BOOL* disabled) override;
    HRESULT GetAudioAttributes(ULONG stream, DVD_AudioAttributes* attributes) override;
    HRESULT GetSubpictureAttributes(ULONG stream, DVD_SubpictureAttributes* attributes) override;
    HRESULT GetDVDVolumeInfo(ULONG* volumes, ULONG* volume, DVD_DISC_SIDE* side, ULONG* titles) override;
    HRESULT GetNumberOfChapters(ULONG title, ULONG* chapters) override;
    HRESULT GetPlayerParentalLevel(ULONG* level, BYTE country[2]) override;
    HRESULT GetDVDDirectory(LPWSTR path, ULONG size, ULONG* actual) override;
    HRESULT GetState(IDvdState** state) override;

private:
    enum PinIndex { kVideoPin, kAudioPin, kSubpicturePin, kPinCount };

    // One unit (or end of stream) the reader delivers after it let go of the lock.
    struct Delivery {
        PinIndex pin = kVideoPin;
        std::vector<std::uint8_t> bytes;
        REFERENCE_TIME start = kNoSampleTime;
        // The place of a picture (QueuedUnit).
        std::int32_t title = 0;
        std::int32_t chapter = 0;
        std::int64_t titleTime = -1;
    };

    // The place of the picture delivered last (or of the last move, until its first
    // picture): what the viewer sees, while the reader is up to its queues ahead of it.
    struct Presented {
        bool valid = false;
        std::int32_t title = 0;
        std::int32_t chapter = 0;
        std::int64_t titleTime = 0;
    };
    Presented PresentedPlace();
    // Under the lock, after a move: the place moved to stands for what is shown until
    // a picture of it goes out; the reader, up to its queues ahead, is elsewhere by then.
    Presented PresentMovedPlace();

    // A command flag of the navigator's own: the command moves the disc elsewhere, which
    // ends a still and the stop at the disc's end.
    static constexpr DWORD kMovesFlag = 0x80000000;

    // Runs a navigation command under the lock, flushing the pins around it when the
    // flags ask; wakes the reader from a still or a stop.
    template <class Command>
    HRESULT RunCommand(DWORD flags, Command command);
    void FlushPins(bool begin);
    // Under the lock, after the disc's end: libdvdnav takes no jump until its machine
    // runs again.
    void RestartMachine();
    // Under the lock: streams start again (framers, times) after a flush.
    void RestartStreams();
    REFERENCE_TIME StreamTimeNow();
    void ApplyLanguages();
    // Under the lock: moves to the time (90 kHz) in the current title.
    HRESULT SearchTime(std::int64_t ticks);
    // Under the lock: moves to the time in the title, starting the title when another
    // one (or a menu) plays.
    HRESULT SearchTitleTime(int title, std::int64_t ticks);
    // Under the lock: whether the title's time (90 kHz) lies inside the chapter.
    bool TimeIsInChapter(int title, int chapter, std::int64_t time);
    // Under the lock.
    int CurrentTitle();
    int LogicalAudioCount();
    int LogicalSubpictureCount();
    int ChosenAudioStream();
    int ChosenSubpictureStream();
    bool SubpictureShown();
    DVD_DOMAIN Domain();
    DvdPlace CurrentPlace();
    int FramesPerSecond() const { return facts_.video.pal ? 25 : 30; }

    // The reader thread.
    void StartReader();
    void StopReader();
    void ReadLoop();
    // Under the lock: reads one block and turns it into deliveries and events. false
    // when the reader is to wait for a command (a still, the end, an error).
    bool ReadBlock(std::vector<Delivery>& deliveries, std::uint8_t* block);
    void TakePack(std::span<const std::uint8_t> block, std::vector<Delivery>& deliveries);
    void TakeNavigationPack();
    // Backward play, under the lock: the reader at a navigation pack (opens the unit, or
    // steps further back when the search landed on a unit shown already) and at a block
    // of the open unit (until its first key picture is read); the picture shown, the
    // step to the unit before, and forward play again at the title's start.
    void TakeBackwardNavigationPack(std::vector<Delivery>& deliveries);
    void TakeBackwardPack(std::span<const std::uint8_t> block, std::vector<Delivery>& deliveries);
    void ShowBackwardUnit(std::vector<Delivery>& deliveries);
    void StepBack(std::int64_t target);
    // Under the lock: forgets the unit and the pictures shown (a move, a new rate).
    void RestartBackwardScan();
    // Forwards again from the unit at the title time (-1: from where the reader is).
    void EndBackwardPlay(std::int64_t unitTime);
    void EnterStill(int seconds, std::vector<Delivery>& deliveries);
    // Under the lock: the selected button's highlight as the current navigation pack
    // places it (none without buttons), delivered when it differs from the last one.
    void NoteHighlight(std::vector<Delivery>& deliveries);
    // A sequence end code: the decoder gives out the picture it holds back.
    static std::vector<std::uint8_t> SequenceEnd();
    void NoteMoves();
    void Halt(LONG error);
    REFERENCE_TIME TimeOf(std::int64_t pts) const;
    // Under the lock: the rate the units read from now on are timed at.
    void ChangeRate(double rate);
    double ScaledRate() const { return rate_ > 0 ? rate_ : 1.0; }
    void Deliver(std::vector<Delivery>& deliveries, std::uint64_t generation);

    void DeliverQueued(PinIndex pin, const QueuedUnit& unit);

    CriticalSection filterLock_;
    std::unique_ptr<DvdOutputPin> pins_[kPinCount];
    std::unique_ptr<PinQueue> queues_[kPinCount];
    // Set when a pin's next unit follows a break in its stream.
    std::atomic<bool> discontinuity_[kPinCount];

    // Guards everything below but the atomics.
    std::mutex navLock_;
    std::condition_variable wake_;
    dvdlib::dvdnav_s* nav_ = nullptr;
    std::wstring folder_;
    DiscFacts facts_;
    bool resetOnStop_ = false;
    ULONG parentalLevel_ = 0xFFFFFFFF;
    BYTE parentalCountry_[2] = {'U', 'S'};
    ULONG videoMode_ = DISPLAY_CONTENT_DEFAULT;
    LCID menuLanguage_ = 0;
    LCID audioLanguage_ = 0;
    LCID subpictureLanguage_ = 0;
    double rate_ = 1.0;
    // The title time a time search moved to, until the moved place is taken: libdvdnav's
    // own clock tells it only from the next navigation pack read.
    std::optional<std::int64_t> searchedTime_;
    int audioChoice_ = -1;
    int subpictureChoice_ = -1;
    int subpictureShown_ = -1;
    std::optional<AudioCoding> audioCoding_;

    // Made once FFmpeg is loaded (SetDVDDirectory).
    std::unique_ptr<ElementaryFramer> videoFramer_;
    std::unique_ptr<ElementaryFramer> audioFramer_;
    std::unique_ptr<ElementaryFramer> subpictureFramer_;
    bool haveBase_ = false;
    std::int64_t basePts_ = 0;
    REFERENCE_TIME baseTime_ = 0;
    std::int64_t lastEndPtm_ = 0;
    // The times before the last rate change, for units begun before it.
    struct RateBase {
        bool valid = false;
        REFERENCE_TIME time = 0;
        std::int64_t pts = 0;
        double rate = 1.0;
    } beforeRate_;
    REFERENCE_TIME restartTime_ = 0;
    // Backward play (rate_ below 0).
    struct BackwardScan {
        // A unit whose key picture is being read: the blocks read after its navigation
        // pack, and the one its first key picture ends in.
        bool unitOpen = false;
        std::uint32_t blocks = 0;
        std::uint32_t keyEnd = 0;
        std::int64_t unitTime = 0;
        std::int64_t unitLength = 0;
        std::int32_t title = 0;
        std::int32_t chapter = 0;
        std::vector<std::uint8_t> picture;
        // The title time of the last key picture shown, and the time searched to last.
        std::optional<std::int64_t> shownTime;
        std::int64_t target = 0;
        // When the next key picture is due.
        REFERENCE_TIME due = 0;
    } backward_;

    bool inStill_ = false;
    int stillSeconds_ = 0;
    std::atomic<bool> stopped_{false};
    bool failed_ = false;
    bool commandArrived_ = false;
    int lastTitle_ = -1;
    int lastChapter_ = -1;
    DVD_DOMAIN lastDomain_ = DVD_DOMAIN_Stop;
    // The highlight delivered last; none after a restart, so the next is delivered.
    std::optional<ButtonHighlight> lastHighlight_;

    std::thread reader_;
    std::atomic<bool> stopReading_{false};
    // Held while deliveries go out; a flushing command takes it after BeginFlush.
    std::mutex deliverLock_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<REFERENCE_TIME> lastDelivered_{0};
    std::mutex presentedLock_;
    Presented presented_;
};

} // namespace dvd
