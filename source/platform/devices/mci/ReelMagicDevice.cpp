/*
 * Simulates disc playback without a timer: the position is worked out on demand from an anchor (a
 * position and the clock time at which it held), the speed, and the paused, stopped and domain
 * state. Command, Status, Step and Stop first call Settle, which moves the anchor to now, so a
 * change of state counts from there. Command then either answers from Query and the property map
 * or acts through Apply, whose jumps end in PlayFrom. Title() looks up the current title through
 * title_, which must therefore name an existing title whenever position, chapters or streams are
 * read.
 */
#include "platform/devices/mci/ReelMagicDevice.h"

#include "platform/kernel/Clock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD_PTR kQueryItem = 195;
constexpr DWORD_PTR kSetPropertyItem = 9;
constexpr DWORD_PTR kGetPropertyItem = 10;
constexpr DWORD kFrameRateProperty = 1026;
constexpr std::size_t kTitleTableSize = 302;
constexpr std::size_t kAudioTableSize = 156;
constexpr std::size_t kSubtitleTableSize = 292;

// Packs two decimal digits into one byte, tens in the high four bits: 59 becomes 0x59. The clamp
// keeps the result within a byte, so 120 becomes 0x99.
std::uint32_t ToBcd(int value)
{
    value = std::clamp(value, 0, 99);
    return static_cast<std::uint32_t>((value / 10) << 4 | (value % 10));
}

void PutLanguage(std::uint8_t* table, std::size_t offset, std::uint16_t code)
{
    // The second letter first: read as one 16-bit value the code has its first letter high.
    table[offset] = static_cast<std::uint8_t>(code & 0xFF);
    table[offset + 1] = static_cast<std::uint8_t>(code >> 8);
}

// Writes four bytes in the machine's own byte order. The copy avoids a cast of the table pointer,
// which need not be aligned for a 32-bit value.
void PutWord(std::uint8_t* table, std::size_t offset, std::uint32_t value)
{
    std::memcpy(table + offset, &value, sizeof value);
}

} // namespace

ReelMagicDevice::ReelMagicDevice(DvdDiscStructure disc) : disc_(std::move(disc))
{
    anchorTime_ = CurrentClock().Now();
    // The empty test must come first, since front() on an empty vector is undefined. The first
    // title alone decides the property's starting value.
    const bool ntsc = !disc_.titles.empty() && disc_.titles.front().frameRateBits == 3;
    properties_[kFrameRateProperty] = ntsc ? (970u << 16 | 29u) : 25u;
    // These three keys are the whole map: Status refuses items it does not find here, and SetVideo
    // writes to the same three. 500 is the middle of the 0 to 1000 that SetVideo accepts.
    for (DWORD item : {0x4005u, 0x4006u, 0x4007u})
        videoSettings_[item] = 500;
}

std::int64_t ReelMagicDevice::PositionMs() const
{
    std::int64_t position = anchorPositionMs_;
    // Clock time counts only while a title plays. When paused, stopped or in a menu, the anchor
    // position itself is the answer.
    if (!paused_ && !stopped_ && domain_ == rmdTitle) {
        const auto elapsed = static_cast<std::int64_t>(CurrentClock().Now() - anchorTime_);
        // Multiplying before dividing keeps the fraction of slow speeds: 1000 ms elapsed adds 2000
        // at rate 16, 500 at rate 4 and takes away 2000 at rate -16.
        position += elapsed * rateEighths_ / 8;
    }
    return std::clamp<std::int64_t>(position, 0, Title().durationMs);
}

// Must run before the speed, pause, stop or domain changes, because PositionMs applies the present
// state to all the time since the anchor. With the anchor at 10000 and 3000 ms elapsed at rate 16
// the position is 16000; setting rate 8 without settling would make it jump back to 13000.
void ReelMagicDevice::Settle()
{
    // Read before the speed may be reset below, so that the elapsed time still counts at the speed
    // it was played at.
    const std::int64_t position = PositionMs();
    // A scan goes back to normal play at the end it runs towards: a forward scan
    // begun at the title's start keeps scanning.
    const bool backwardsAtStart = rateEighths_ < 0 && position <= 0;
    const bool forwardAtEnd = rateEighths_ > 0 && rateEighths_ != 8 && position >= Title().durationMs;
    if (backwardsAtStart || forwardAtEnd)
        rateEighths_ = 8;
    anchorPositionMs_ = position;
    anchorTime_ = CurrentClock().Now();
}

// Finds the last chapter whose start is not after the position, counted from 1; this relies on
// ascending starts. With starts 0, 60000 and 120000, position 75000 gives 2 and position 120000
// gives 3. Without chapters, or before the first start, the answer is 1.
int ReelMagicDevice::ChapterAt(std::int64_t positionMs) const
{
    const std::vector<std::uint32_t>& starts = Title().chapterStarts;
    int chapter = 1;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] <= positionMs)
            chapter = static_cast<int>(i) + 1;
    }
    return chapter;
}

// Starts normal play at a position and leaves any menu or stop. The paused flag is left alone, so
// a paused device jumps and stays paused there. The title number must already be checked by the
// caller.
void ReelMagicDevice::PlayFrom(int title, std::int64_t positionMs)
{
    // Comes first because the Title() calls below must see the new title's angle count and
    // duration.
    title_ = title;
    domain_ = rmdTitle;
    stopped_ = false;
    rateEighths_ = 8;
    // An angle the new title lacks falls back to its highest: angle 3 becomes 1 in a title with
    // one angle.
    angle_ = std::min(angle_, Title().angles);
    anchorPositionMs_ = std::clamp<std::int64_t>(positionMs, 0, Title().durationMs);
    anchorTime_ = CurrentClock().Now();
}

void ReelMagicDevice::SetRate(int rateEighths)
{
    // Settling comes before the assignment also because Settle can itself put the speed back to 8.
    Settle();
    rateEighths_ = rateEighths;
}

// Packs hours, minutes, seconds and frames as BCD bytes from the top down, with the frame rate
// bits in bits 6 and 7 of the lowest byte. 3723500 ms with rate bits 3 is 1:02:03 and frame 15,
// which gives 0x010203D5. Frames reach at most 29 (0x29), so they stay clear of the rate bits.
std::uint32_t ReelMagicDevice::TimeCode(std::int64_t ms) const
{
    const std::int64_t seconds = ms / 1000;
    const int rate = Title().frameRateBits == 3 ? 30 : 25;
    const auto frames = static_cast<int>(ms % 1000 * rate / 1000);
    return ToBcd(static_cast<int>(seconds / 3600)) << 24 | ToBcd(static_cast<int>(seconds / 60 % 60)) << 16
        | ToBcd(static_cast<int>(seconds % 60)) << 8 | static_cast<std::uint32_t>(Title().frameRateBits) << 6
        | ToBcd(frames);
}

// The caller's buffer must hold 302 bytes. The limit of 99 titles makes the layout fit: angle
// counts take bytes 2 to 100, and the 16-bit chapter counts start at 104 and end exactly at 302.
void ReelMagicDevice::FillTitleTable(std::uint8_t* table) const
{
    std::memset(table, 0, kTitleTableSize);
    const std::size_t count = std::min<std::size_t>(disc_.titles.size(), 99);
    table[0] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 1; i <= count; ++i) {
        const DvdTitleStructure& title = disc_.titles[i - 1];
        table[i + 1] = static_cast<std::uint8_t>(title.angles);
        const auto chapters = static_cast<std::uint16_t>(title.chapterStarts.size());
        std::memcpy(table + 104 + 2 * (i - 1), &chapters, sizeof chapters);
    }
}

// The caller's buffer must hold 156 bytes. The limit of 8 streams keeps the columns apart: 32-bit
// marks fill bytes 4 to 35, formats 36 to 43, channel values 108 to 115 and languages 116 to 131.
// Entries beyond the count stay zero.
void ReelMagicDevice::FillAudioTable(std::uint8_t* table) const
{
    std::memset(table, 0, kAudioTableSize);
    const std::vector<DvdAudioAttributes>& audio = Title().audio;
    const std::size_t count = std::min<std::size_t>(audio.size(), 8);
    table[0] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        PutWord(table, 4 + 4 * i, 1);
        table[36 + i] = audio[i].format;
        table[108 + i] = audio[i].channelsMinusOne;
        PutLanguage(table, 116 + 2 * i, audio[i].language);
    }
}

// The caller's buffer must hold 292 bytes. With at most 32 streams the marks end before byte 132,
// the languages fill 164 to 227, and the extensions take every second byte from 228 to 290.
void ReelMagicDevice::FillSubtitleTable(std::uint8_t* table) const
{
    std::memset(table, 0, kSubtitleTableSize);
    const std::vector<DvdSubpictureAttributes>& subpictures = Title().subpictures;
    const std::size_t count = std::min<std::size_t>(subpictures.size(), 32);
    table[0] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        PutWord(table, 4 + 4 * i, 1);
        PutLanguage(table, 164 + 2 * i, subpictures[i].language);
        table[228 + 2 * i] = subpictures[i].extension;
    }
}

// Sorts items by domain: the first group works only in a menu, the second only in a title that is
// not stopped. Other numbers pass, including unknown ones, which Apply then rejects itself.
bool ReelMagicDevice::Allows(DWORD_PTR item) const
{
    const bool inMenu = domain_ != rmdTitle;
    switch (item) {
    case 176:
    case 177:
    case 178:
    case 179:
    case 180:
    case 181:
        return inMenu;
    case 170:
    case 172:
    case 173:
    case 174:
    case 168:
    case 169:
    case 187:
    case 188:
    case 189:
        return !inMenu && !stopped_;
    default:
        return true;
    }
}

// The argument is a buffer address for queries 1, 2, 3, 5 and 6 and a plain number for 4 and 7.
// Buffer queries return that address on success; a null buffer or an unknown query gives -1.
DWORD_PTR ReelMagicDevice::Query(DWORD_PTR what, DWORD_PTR argument)
{
    auto* buffer = reinterpret_cast<std::uint8_t*>(argument);
    switch (what) {
    case 1:
    case 2:
    case 3:
        if (buffer == nullptr)
            return static_cast<DWORD_PTR>(-1);
        if (what == 1)
            FillTitleTable(buffer);
        else if (what == 2)
            FillAudioTable(buffer);
        else
            FillSubtitleTable(buffer);
        return argument;
    case 4:
        switch (argument) {
        case 1:
            return static_cast<DWORD_PTR>(audio_);
        case 2:
            // Apply accepts stream numbers below 32, so the shown flag 0x40 cannot collide with
            // them: stream 2 shown reads as 0x42.
            return static_cast<DWORD_PTR>(subpicture_ | (subpictureShown_ ? 0x40 : 0));
        case 3:
            return static_cast<DWORD_PTR>(angle_);
        case 4:
            return static_cast<DWORD_PTR>(title_);
        case 7:
            return static_cast<DWORD_PTR>(ChapterAt(PositionMs()));
        default:
            return static_cast<DWORD_PTR>(-1);
        }
    case 5:
        if (buffer == nullptr)
            return static_cast<DWORD_PTR>(-1);
        buffer[0] = Title().wide ? 3 : 0;
        buffer[1] = 0;
        return argument;
    case 6:
        if (buffer == nullptr)
            return static_cast<DWORD_PTR>(-1);
        PutWord(buffer, 0, TimeCode(Title().durationMs));
        PutWord(buffer, 4, TimeCode(PositionMs()));
        return argument;
    case 7:
        // The sense is inverted: 0 means the item is allowed now, 1 that it is not.
        return Allows(argument) ? 0 : 1;
    case 8: {
        // Pause outranks scanning, and any speed other than 8 counts as scanning, slow play too.
        // Paused inside a title gives 0x00040005.
        std::uint16_t status = rmpPlaying;
        if (paused_)
            status = rmpPaused;
        else if (rateEighths_ != 8)
            status = rmpScanning;
        return static_cast<DWORD_PTR>(status) << 16 | domain_;
    }
    default:
        return static_cast<DWORD_PTR>(-1);
    }
}

// Carries out one action item. The range checks come before any change of state, so a refused
// command leaves title, position and streams as they were.
MCIERROR ReelMagicDevice::Apply(DWORD_PTR item, DWORD_PTR param1, DWORD_PTR param2)
{
    if (item != 184 && item != 185 && item != 175 && item != 161 && !Allows(item))
        return MCIERR_UNSUPPORTED_FUNCTION;
    const int chapter = ChapterAt(PositionMs());
    const std::vector<std::uint32_t>& starts = Title().chapterStarts;
    switch (item) {
    case 161: {
        // Title and chapter both count from 1: param1 2 with param2 3 plays from
        // titles[1].chapterStarts[2].
        const auto title = static_cast<int>(param1 & 0xFF);
        const auto wanted = static_cast<std::size_t>(param2 & 0xFFFF);
        if (title < 1 || static_cast<std::size_t>(title) > disc_.titles.size())
            return MCIERR_BAD_CONSTANT;
        const std::vector<std::uint32_t>& chapters = disc_.titles[static_cast<std::size_t>(title - 1)].chapterStarts;
        if (wanted < 1 || wanted > chapters.size())
            return MCIERR_BAD_CONSTANT;
        PlayFrom(title, chapters[wanted - 1]);
        return 0;
    }
    case 168: {
        // The time arrives in TimeCode's BCD layout: 0x01020300 is 3723 seconds. The lowest byte,
        // the frames, is ignored, so the jump lands on a whole second.
        const auto code = static_cast<std::uint32_t>(param2);
        const auto digits = [](std::uint32_t bcd) {
            return static_cast<std::int64_t>((bcd >> 4 & 0xF) * 10 + (bcd & 0xF));
        };
        const std::int64_t seconds =
            digits(code >> 24 & 0xFF) * 3600 + digits(code >> 16 & 0xFF) * 60 + digits(code >> 8 & 0xFF);
        if (seconds * 1000 > Title().durationMs)
            return MCIERR_BAD_CONSTANT;
        PlayFrom(title_, seconds * 1000);
        return 0;
    }
    case 169: {
        const auto wanted = static_cast<std::size_t>(param1 & 0xFFFF);
        if (wanted < 1 || wanted > starts.size())
            return MCIERR_BAD_CONSTANT;
        PlayFrom(title_, starts[wanted - 1]);
        return 0;
    }
    case 170:
        // The chapter counts from 1 and the vector from 0, hence the 2: in chapter 3 this picks
        // index 1, the start of chapter 2. In chapter 1 the lower bound of 0 restarts that
        // chapter.
        PlayFrom(title_, starts[static_cast<std::size_t>(std::max(chapter - 2, 0))]);
        return 0;
    case 172:
        // Used as an index, the current chapter number already points at the next chapter. In
        // chapter 3 of 3 there is none, and the command is refused.
        if (static_cast<std::size_t>(chapter) >= starts.size())
            return MCIERR_UNSUPPORTED_FUNCTION;
        PlayFrom(title_, starts[static_cast<std::size_t>(chapter)]);
        return 0;
    case 173:
    case 174: {
        const auto factor = static_cast<int>(param1);
        if (factor != 0 && factor != 2 && factor != 4 && factor != 8)
            return MCIERR_BAD_CONSTANT;
        // Factor 0 returns to normal speed and has to be caught before the division below. For
        // 173, param2 picks fast or slow: factor 4 gives rate 32 or rate 2. The accepted factors
        // divide 8 without remainder.
        if (factor == 0)
            SetRate(8);
        else if (item == 174)
            SetRate(-8 * factor);
        else
            SetRate(param2 != 0 ? 8 * factor : 8 / factor);
        return 0;
    }
    case 175:
        if (param1 != 2 && param1 != 3)
            return MCIERR_BAD_CONSTANT;
        // Settled while the domain is still the title, since PositionMs stops counting time once a
        // menu is shown.
        Settle();
        domain_ = param1 == 3 ? rmdRootMenu : rmdTitleMenu;
        return 0;
    case 176:
        domain_ = rmdTitle;
        // Play goes on from the held position; the clock starts afresh here so that time spent in
        // the menu is not counted.
        anchorTime_ = CurrentClock().Now();
        return 0;
    case 177:
    // Accepted in a menu but without effect, as there is no second button to move to.
    case 178:
    case 179:
    case 180:
        return 0;
    case 181:
        // The simulated menus have one button: it plays the title from its start.
        PlayFrom(title_, 0);
        return 0;
    case 184:
        // Without this the time played since the last anchor would be lost, because a paused
        // position is the anchor position alone.
        Settle();
        paused_ = true;
        return 0;
    case 185:
        // While paused or stopped this moves only the anchor time, so play resumes where it was
        // held and the pause adds nothing.
        Settle();
        paused_ = false;
        stopped_ = false;
        return 0;
    case 187:
        if (param1 >= Title().audio.size())
            return MCIERR_BAD_CONSTANT;
        audio_ = static_cast<int>(param1);
        return 0;
    case 188:
        // A title with 2 subpictures takes 0 and 1; a title with none takes any number below 32.
        if (param1 >= 32 || (param1 >= Title().subpictures.size() && !Title().subpictures.empty()))
            return MCIERR_BAD_CONSTANT;
        subpicture_ = static_cast<int>(param1);
        subpictureShown_ = param2 != 0;
        return 0;
    case 189:
        if (param1 < 1 || static_cast<int>(param1) > Title().angles)
            return MCIERR_BAD_CONSTANT;
        angle_ = static_cast<int>(param1);
        return 0;
    default:
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

// Returns an MCI error only for a command it cannot carry out. A query without an answer still
// returns 0 and leaves -1 in dwReturn.
MCIERROR ReelMagicDevice::Command(MCI_DVD_COMMAND_PARMS* parameters, DWORD_PTR flags)
{
    if (parameters == nullptr || (flags & MCI_DVD_ITEM) == 0)
        return MCIERR_MISSING_PARAMETER;
    Settle();
    // A parameter counts only when its flag is set; otherwise it is taken as 0, whatever the
    // structure holds.
    const DWORD_PTR param1 = (flags & MCI_DVD_PARAM1) != 0 ? parameters->dwParam1 : 0;
    const DWORD_PTR param2 = (flags & MCI_DVD_PARAM2) != 0 ? parameters->dwParam2 : 0;
    switch (parameters->dwItem) {
    case kQueryItem:
        parameters->dwReturn = Query(param1, param2);
        return 0;
    case kGetPropertyItem: {
        const auto found = properties_.find(static_cast<DWORD>(param1));
        // A property that was not set reads as 0, and find keeps the read from adding an entry.
        parameters->dwReturn = found != properties_.end() ? found->second : 0;
        return 0;
    }
    case kSetPropertyItem:
        properties_[static_cast<DWORD>(param1)] = static_cast<DWORD>(param2);
        return 0;
    default:
        return Apply(parameters->dwItem, param1, param2);
    }
}

MCIERROR ReelMagicDevice::Status(MCI_STATUS_PARMS* parameters)
{
    if (parameters == nullptr)
        return MCIERR_MISSING_PARAMETER;
    Settle();
    if (parameters->dwItem == MCI_STATUS_MODE) {
        // Stopped outranks paused, and scanning is reported as play.
        parameters->dwReturn = stopped_ ? MCI_MODE_STOP : paused_ ? MCI_MODE_PAUSE : MCI_MODE_PLAY;
        return 0;
    }
    const auto found = videoSettings_.find(parameters->dwItem);
    if (found == videoSettings_.end())
        return MCIERR_BAD_CONSTANT;
    parameters->dwReturn = found->second;
    return 0;
}

MCIERROR ReelMagicDevice::SetAudio(const MCI_DGV_SETAUDIO_PARMS& parameters)
{
    if (parameters.dwItem != MCI_DGV_SETAUDIO_VOLUME || parameters.dwValue > 1000)
        return MCIERR_BAD_CONSTANT;
    volume_ = parameters.dwValue;
    return 0;
}

MCIERROR ReelMagicDevice::SetVideo(const MCI_DGV_SETVIDEO_PARMS& parameters)
{
    // Brightness, saturation and contrast are set with 0x4000-0x4002 and read with 0x4005-0x4007.
    if (parameters.dwItem < 0x4000 || parameters.dwItem > 0x4002 || parameters.dwValue > 1000)
        return MCIERR_BAD_CONSTANT;
    videoSettings_[parameters.dwItem + 5] = parameters.dwValue;
    return 0;
}

MCIERROR ReelMagicDevice::Step(DWORD frames)
{
    Settle();
    const int rate = Title().frameRateBits == 3 ? 30 : 25;
    paused_ = true;
    // Settle has just put the current position in the anchor, so the frames are added to it: 3
    // frames at 25 a second add 120 ms. A step past the end stays at the title's duration.
    anchorPositionMs_ = std::min<std::int64_t>(anchorPositionMs_ + frames * 1000 / rate, Title().durationMs);
    return 0;
}

// Holds the position. PlayFrom or item 185 clears the flag again.
void ReelMagicDevice::Stop()
{
    Settle();
    stopped_ = true;
}
