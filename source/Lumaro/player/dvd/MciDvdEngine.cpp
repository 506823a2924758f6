/*
 * Drives a DVD through MCI string-free commands: nearly every request is an item number with up to
 * two parameters, sent by Send to the device opened in Open. Query builds on Send to read tables,
 * times and state, and Allows uses it to ask whether the disc currently permits an item before
 * that item is sent. Open must succeed first, because it stores the device id that later commands
 * use and fills the stream tables. Commands that move playback end in Run while paused, which
 * keeps paused_ and the host in step with the disc.
 */
#include "Lumaro/player/dvd/MciDvdEngine.h"

#include "common/TraceLog.h"
#include "platform/com/Stream.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <string>

namespace {

constexpr DWORD_PTR kQuery = 195;
// The flags tell the device which fields of the block are filled. Queries include MCI_WAIT because
// the tables are written into buffers on the caller's stack, which must still exist when the
// device fills them.
constexpr DWORD kQueryFlags = MCI_DVD_ITEM | MCI_DVD_PARAM1 | MCI_DVD_PARAM2 | MCI_WAIT;
constexpr DWORD kItem = MCI_DVD_ITEM;
constexpr DWORD kItemWait = MCI_DVD_ITEM | MCI_WAIT;
constexpr DWORD kItemParam1 = MCI_DVD_ITEM | MCI_DVD_PARAM1;
constexpr DWORD kItemParam1Wait = kItemParam1 | MCI_WAIT;
constexpr DWORD kItemParams = MCI_DVD_ITEM | MCI_DVD_PARAM1 | MCI_DVD_PARAM2;
constexpr DWORD kItemParam2Wait = MCI_DVD_ITEM | MCI_DVD_PARAM2 | MCI_WAIT;
constexpr MCIERROR kRegionError = 275;
// The state stream's marker of this engine.
constexpr std::uint32_t kStateMarker = 1;

bool IsNoData(DWORD_PTR answer)
{
    // DWORD_PTR may be 64 bits wide, so -1 can arrive either at full width or as 32 bits with
    // zeros above; both mean no data.
    return answer == static_cast<DWORD_PTR>(-1) || answer == 0xFFFFFFFFu;
}

std::int64_t ToUnits(const DvdTimeCode& time)
{
    // Units of 100 ns, 10,000,000 to the second: 1:02:03 is 3723 seconds, or 37,230,000,000 units.
    // The first cast makes the sum 64 bits wide, since such a value does not fit in 32.
    return (static_cast<std::int64_t>(time.hours) * 3600 + time.minutes * 60 + time.seconds) * 10'000'000;
}

void WriteValue(IStream* stream, std::uint32_t value)
{
    stream->Write(&value, sizeof value, nullptr);
}

bool ReadValue(IStream* stream, std::uint32_t* value)
{
    ULONG read = 0;
    // A read at the end of a stream can succeed with fewer bytes than asked for, so the count is
    // checked as well.
    return SUCCEEDED(stream->Read(value, sizeof *value, &read)) && read == sizeof *value;
}

} // namespace

MciDvdEngine::~MciDvdEngine()
{
    // An id of 0 means that no device is open, either because Open never succeeded or because
    // Close has already run.
    if (deviceId_ != 0)
        Close();
}

MCIERROR MciDvdEngine::Send(DWORD_PTR item, DWORD flags, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR* answer)
{
    MCI_DVD_COMMAND_PARMS block;
    block.dwItem = item;
    block.dwParam1 = param1;
    block.dwParam2 = param2;
    const MCIERROR error = mciSendCommand(deviceId_, MCI_DVD_COMMAND, flags, reinterpret_cast<DWORD_PTR>(&block));
    // Copied even when the command failed, so callers must go by the returned error before they
    // use the answer.
    if (answer != nullptr)
        *answer = block.dwReturn;
    return error;
}

MciDvdEngine::QueryResult MciDvdEngine::Query(DWORD_PTR what, DWORD_PTR argument, DWORD_PTR* answer)
{
    // The answer pointer must not be null here, as it is read right after the command. For the
    // table queries the argument is the address of a buffer and the answer only tells whether data
    // came.
    if (Send(kQuery, kQueryFlags, what, argument, answer) != 0)
        return QueryResult::Failed;
    return IsNoData(*answer) ? QueryResult::NoData : QueryResult::Answered;
}

bool MciDvdEngine::Current(DWORD_PTR what, DWORD_PTR* value)
{
    // On a false result the value may still have been overwritten, which is why callers put 0 in
    // its place instead of using it.
    return Query(4, what, value) == QueryResult::Answered;
}

bool MciDvdEngine::Allows(DWORD_PTR item)
{
    // An answer of 0 means permitted. A failed query or one without data counts as not permitted,
    // so the command is then held back.
    DWORD_PTR answer = 1;
    return Query(7, item, &answer) == QueryResult::Answered && answer == 0;
}

MciDvdEngine::QueryResult MciDvdEngine::TimeCodes(std::uint32_t* total, std::uint32_t* current)
{
    // The device fills the total first and the current time second. Both outputs are set whatever
    // the result, so a caller that wants to keep older values has to test the result first.
    std::uint32_t codes[2] = {};
    DWORD_PTR answer = 0;
    const QueryResult result = Query(6, reinterpret_cast<DWORD_PTR>(codes), &answer);
    *total = codes[0];
    *current = codes[1];
    return result;
}

void MciDvdEngine::ReadTitleTable()
{
    std::uint8_t table[kMciTitleTableSize] = {};
    DWORD_PTR answer = 0;
    // Reset before the query, so speed and still flag start fresh even when the title table cannot
    // be read.
    speedState_ = dssNormal;
    stillFlag_ = 0;
    if (Query(1, reinterpret_cast<DWORD_PTR>(table), &answer) != QueryResult::Answered)
        return;
    const MciTitleTable titles = ParseMciTitleTable(table);
    titleCount_ = static_cast<std::uint8_t>(titles.count);
    anglesPerTitle_ = titles.angles;
    chaptersPerTitle_ = titles.chapters;
}

void MciDvdEngine::RefreshAudioTable()
{
    std::uint8_t table[kMciAudioTableSize] = {};
    DWORD_PTR answer = 0;
    // Without an answer the previous table stays in place.
    if (Query(2, reinterpret_cast<DWORD_PTR>(table), &answer) == QueryResult::Answered)
        StoreAudioTable(ParseMciAudioTable(table));
}

void MciDvdEngine::RefreshSubtitleTable()
{
    std::uint8_t table[kMciSubtitleTableSize] = {};
    DWORD_PTR answer = 0;
    if (Query(3, reinterpret_cast<DWORD_PTR>(table), &answer) == QueryResult::Answered)
        StoreSubtitleTable(ParseMciSubtitleTable(table));
}

BOOL MciDvdEngine::Open(HWND videoWindow, const std::wstring& ifoPath, BOOL, int, BOOL* regionError)
{
    MCI_DGV_OPEN_PARMS parameters;
    parameters.lpstrDeviceType = L"REELmagic";
    parameters.lpstrElementName = ifoPath.c_str();
    parameters.dwStyle = WS_CHILD;
    parameters.hWndParent = videoWindow;
    const MCIERROR error =
        mciSendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ELEMENT | MCI_OPEN_TYPE | MCI_DGV_OPEN_WS | MCI_DGV_OPEN_PARENT,
                       reinterpret_cast<DWORD_PTR>(&parameters));
    // The region flag is only ever set here, not cleared, so the caller must start it at FALSE.
    if (error != 0) {
        GetTraceLog().Info((L"DVD error " + std::to_wstring(error)).c_str());
        if (error == kRegionError && regionError != nullptr)
            *regionError = TRUE;
        return FALSE;
    }
    // The id has to be stored before the tables are read, as Send addresses the device by it.
    // ResetForOpen must also come before the reads, because it sets the stream counts to 0.
    deviceId_ = parameters.wDeviceID;
    ResetForOpen(ifoPath);
    ReadTitleTable();
    RefreshAudioTable();
    RefreshSubtitleTable();
    // The device draws on the card's own output.
    if (videoWindow != nullptr)
        ShowWindow(videoWindow, SW_HIDE);
    // The preferences search the stream tables for a matching name, so they follow the table
    // reads.
    ApplyPreferredAudio();
    ApplyPreferredSubtitle();
    return TRUE;
}

HRESULT MciDvdEngine::Close()
{
    // Playback is stopped before the device is closed. The stop's error is dropped and the result
    // is that of the close.
    MCI_GENERIC_PARMS parameters;
    mciSendCommand(deviceId_, MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&parameters));
    const MCIERROR error = mciSendCommand(deviceId_, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&parameters));
    ResetForClose();
    // Clearing the id keeps the destructor from closing a second time and makes TestBackToNormal
    // and GetAspectRatio return FALSE.
    deviceId_ = 0;
    return static_cast<HRESULT>(error);
}

BOOL MciDvdEngine::MenuAction(int key)
{
    // The key is itself the item number, used both for the permission query and for the command.
    if (!Allows(static_cast<DWORD_PTR>(key)))
        return FALSE;
    // A key can fail while the pause flag is set although the device is playing. In domains 3 and
    // 4, which IsInMenu both counts as menus, the device's mode is checked and Run then clears the
    // pause. The result is TRUE once the key was permitted, even if the command failed.
    if (Send(static_cast<DWORD_PTR>(key), kItemWait) != 0 && paused_) {
        const int domain = GetDomain() & 0xFF;
        MCI_STATUS_PARMS status;
        status.dwItem = MCI_STATUS_MODE;
        if ((domain == 3 || domain == 4)
            && mciSendCommand(deviceId_, MCI_STATUS, MCI_WAIT | MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status))
                == 0
            && status.dwReturn == MCI_MODE_PLAY)
            Run();
    }
    return TRUE;
}

HRESULT MciDvdEngine::ShowMenu(int kind)
{
    // Permission is asked for under a different item than the one sent: 199 for kind 3 and 198 for
    // the others, while the command is 175 with the kind as parameter. A menu that is not
    // permitted returns 0, the same as success.
    if (!Allows(kind == 3 ? 199 : 198))
        return 0;
    if (const MCIERROR error = Send(175, kItemParam1Wait, static_cast<DWORD_PTR>(kind)); error != 0)
        return static_cast<HRESULT>(error);
    return RunWhenPaused(S_OK);
}

BOOL MciDvdEngine::MoveChapter(bool next)
{
    const DWORD_PTR item = next ? 172 : 170;
    if (!Allows(item))
        return FALSE;
    const MCIERROR error = Send(item, kItem);
    // Run ends the pause through SetPaused, so the host learns that the disc is moving again.
    if (paused_)
        Run();
    return next ? static_cast<BOOL>(error) : TRUE;
}

HRESULT MciDvdEngine::SendSpeed(DvdSpeedOperation operation, std::uint8_t state)
{
    // Indexed by DvdSpeedState. PlayBackwards in state 6 sends item 174 with factor 4; SlowForward
    // in state 9 sends item 173 with factor 4 and a 0 in place of the 1 for faster play. When a
    // cycle ends in state 1, the factor is 0 and the flag 1.
    static constexpr DWORD_PTR kFactors[] = {0, 0, 2, 4, 8, 2, 4, 8, 2, 4, 8};
    const DWORD_PTR item = operation == DvdSpeedOperation::PlayBackwards ? 174 : 173;
    const DWORD_PTR factor = state < std::size(kFactors) ? kFactors[state] : 0;
    const DWORD_PTR faster = operation == DvdSpeedOperation::SlowForward && state != dssNormal ? 0 : 1;
    // A refusal leaves normal play.
    if (!Allows(item) || Send(item, kItemParams, factor, faster) != 0) {
        // Overrules the state that CycleSpeed has just stored. The result is 0 as it is on
        // success, so only the state shows the refusal.
        speedState_ = dssNormal;
        return 0;
    }
    return S_OK;
}

HRESULT MciDvdEngine::NormalSpeed()
{
    const DWORD_PTR item = speedState_ == dssBackward2 || speedState_ == dssBackward8 ? 174 : 173;
    if (!Allows(item))
        return 0;
    // Factor 0 with flag 1 is the same request SendSpeed makes for the normal state.
    const MCIERROR error = Send(item, kItemParams, 0, 1);
    speedState_ = dssNormal;
    return static_cast<HRESULT>(error);
}

HRESULT MciDvdEngine::Resume()
{
    if (!Allows(176))
        return 0;
    // The command's own error is dropped; while paused, the result is that of Run.
    Send(176, kItemWait);
    return RunWhenPaused(0);
}

HRESULT MciDvdEngine::Pause()
{
    // A pause that is not permitted returns before SetPaused, so neither the flag nor the host
    // sees a change.
    if (!Allows(184))
        return 0;
    const MCIERROR error = Send(184, kItemWait);
    SetPaused(true);
    return static_cast<HRESULT>(error);
}

HRESULT MciDvdEngine::Run()
{
    // If running is not permitted the paused flag stays set, and RunWhenPaused will try again at
    // the next command.
    if (!Allows(185))
        return 0;
    const MCIERROR error = Send(185, kItemWait);
    SetPaused(false);
    return static_cast<HRESULT>(error);
}

int MciDvdEngine::CurrentAudioIndex()
{
    DWORD_PTR value = 0;
    // The device's number is passed on without a range check; GetAudioText clamps it and
    // ChangeLanguage wraps it.
    return Current(1, &value) ? static_cast<int>(value) : 0;
}

void MciDvdEngine::ReadSubpicture(int* index, bool* shown)
{
    DWORD_PTR status = 0;
    if (!Current(2, &status))
        status = 0;
    // The low six bits are the stream number and 0x40 is the shown bit: 0x42 is stream 2 shown,
    // 0x02 the same stream hidden. Numbers from 32 up count as hidden. The stream number is not a
    // table index, so CurrentStreamIndex looks up the entry.
    const int stream = static_cast<int>(status & 0x3F);
    *shown = (status & 0x40) != 0 && stream < kMaxSubtitles;
    *index = CurrentStreamIndex(std::span<const DvdSubtitleEntry>(subtitleStreams_.data(), subtitleCount_), stream);
}

int MciDvdEngine::CurrentAngle()
{
    DWORD_PTR value = 0;
    return Current(3, &value) ? static_cast<int>(value) : 0;
}

void MciDvdEngine::SetVolume(BOOL mute, int level)
{
    MCI_DGV_SETAUDIO_PARMS parameters;
    parameters.dwItem = MCI_DGV_SETAUDIO_VOLUME;
    // MCI volume runs to 1000, so a level of 75 is sent as 750.
    parameters.dwValue = mute ? 0 : static_cast<DWORD>(level * 10);
    mciSendCommand(deviceId_, MCI_SETAUDIO, MCI_WAIT | MCI_DGV_SETAUDIO_ITEM | MCI_DGV_SETAUDIO_VALUE,
                   reinterpret_cast<DWORD_PTR>(&parameters));
}

BOOL MciDvdEngine::TestBackToNormal()
{
    if (deviceId_ == 0)
        return FALSE;
    // The upper half of the domain word is the play status and the low byte the domain: 0x00010005
    // is status 1 in domain 5. The cast to unsigned keeps the shift from dragging a sign bit down.
    const auto status = static_cast<std::uint32_t>(GetDomain()) >> 16;
    // Status 1 sets the still flag, which makes CycleSpeed ignore speed commands until a later
    // call here, or a newly read title table, clears it.
    if (status == 1) {
        stillFlag_ = 1;
        return FALSE;
    }
    // These two leave speed, pause and still flag as they are.
    if (status == 2 || status == 4)
        return FALSE;
    stillFlag_ = 0;
    BOOL changed = speedState_ != dssNormal;
    speedState_ = dssNormal;
    // The flag is cleared directly, not through SetPaused, so the host is not told; the TRUE
    // result is what informs the caller.
    if (paused_) {
        paused_ = 0;
        changed = TRUE;
    }
    return changed;
}

int MciDvdEngine::GetDomain()
{
    DWORD_PTR word = 0;
    // Without an answer the result is 0, which gives both status 0 and domain 0.
    return Query(8, 0, &word) == QueryResult::Answered ? static_cast<int>(word & 0xFFFFFFFFu) : 0;
}

BOOL MciDvdEngine::SelectAudioStream(int index)
{
    if (!Allows(187))
        return FALSE;
    // TRUE means that the device permitted the change and it was sent, not that the command
    // succeeded.
    Send(187, kItemParam1, static_cast<DWORD_PTR>(index));
    return TRUE;
}

BOOL MciDvdEngine::SelectSubpicture(int index, BOOL show)
{
    if (!Allows(188))
        return FALSE;
    // The index goes along even when hiding, with the second parameter deciding whether the stream
    // is shown.
    Send(188, kItemParams, static_cast<DWORD_PTR>(index), show ? 1 : 0);
    return TRUE;
}

HRESULT MciDvdEngine::SelectAngle(int angle)
{
    if (!Allows(189))
        return FALSE;
    Send(189, kItemParam1, static_cast<DWORD_PTR>(angle));
    return TRUE;
}

HRESULT MciDvdEngine::PlayChapter(int chapter)
{
    // A chapter that is not permitted returns 0 and leaves a pause in place, since RunWhenPaused
    // is not reached.
    if (!Allows(169))
        return 0;
    const MCIERROR error = Send(169, kItemParam1, static_cast<DWORD_PTR>(chapter & 0xFFFF));
    return RunWhenPaused(static_cast<HRESULT>(error));
}

HRESULT MciDvdEngine::PlayChapterInTitle(int title, int chapter)
{
    if (!Allows(161))
        return 0;
    const MCIERROR error =
        Send(161, kItemParams, static_cast<DWORD_PTR>(title & 0xFF), static_cast<DWORD_PTR>(chapter & 0xFFFF));
    return RunWhenPaused(static_cast<HRESULT>(error));
}

void MciDvdEngine::GetTimes(std::int64_t* position, std::int64_t* duration)
{
    std::uint32_t total = 0;
    std::uint32_t current = 0;
    // A failed query sets both times to 0, while an answer without data leaves the caller's
    // earlier values standing. Both pointers must be valid.
    switch (TimeCodes(&total, &current)) {
    case QueryResult::Failed:
        *position = 0;
        *duration = 0;
        break;
    case QueryResult::NoData:
        break;
    case QueryResult::Answered:
        *position = ToUnits(SplitDvdTimeCode(current));
        *duration = ToUnits(SplitDvdTimeCode(total));
        break;
    }
}

void MciDvdEngine::GetPositionText(std::wstring* titleChapter, std::wstring* elapsed, std::wstring* total)
{
    if (titleChapter != nullptr)
        *titleChapter = DvdTitleChapterText(GetTitle(), GetChapter());
    // The time query is skipped when only the title and chapter are wanted.
    if (elapsed == nullptr && total == nullptr)
        return;
    std::uint32_t totalCode = 0;
    std::uint32_t currentCode = 0;
    // Unlike in GetTimes, failure and missing data are treated alike here, and both clocks show
    // 00:00:00.
    if (TimeCodes(&totalCode, &currentCode) != QueryResult::Answered)
        totalCode = currentCode = 0;
    const DvdTimeCode now = SplitDvdTimeCode(currentCode);
    const DvdTimeCode length = SplitDvdTimeCode(totalCode);
    if (elapsed != nullptr)
        *elapsed = DvdClockText(now.hours, now.minutes, now.seconds);
    if (total != nullptr)
        *total = DvdClockText(length.hours, length.minutes, length.seconds);
}

HRESULT MciDvdEngine::PlayAtTime(int, int, int hours, int minutes, int seconds)
{
    std::uint32_t total = 0;
    std::uint32_t current = 0;
    // The result is not tested because the total is 0 when the device supplies nothing.
    // MakeDvdTimeCode takes that total along with the wanted time.
    TimeCodes(&total, &current);
    const std::uint32_t code = MakeDvdTimeCode(hours, minutes, seconds, total);
    if (!Allows(168))
        return 0;
    // The time travels in the second parameter. Title and chapter are not sent, so the time
    // applies to whatever title is playing.
    const MCIERROR error = Send(168, kItemParam2Wait, 0, code);
    return RunWhenPaused(static_cast<HRESULT>(error));
}

int MciDvdEngine::GetChapter()
{
    DWORD_PTR value = 0;
    return Current(7, &value) ? static_cast<int>(value & 0xFF) : 0;
}

int MciDvdEngine::GetTitle()
{
    DWORD_PTR value = 0;
    return Current(4, &value) ? static_cast<int>(value & 0xFF) : 0;
}

void MciDvdEngine::Seek(std::int64_t time)
{
    // Fractions of a second are dropped and a negative time becomes 0. For 37,230,000,000 units
    // this gives 3723 seconds, sent as 1 hour, 2 minutes and 3 seconds.
    const std::int64_t seconds = std::max<std::int64_t>(time / 10'000'000, 0);
    PlayAtTime(0, 0, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
               static_cast<int>(seconds % 60));
}

HRESULT MciDvdEngine::Reserved(LONG)
{
    return E_FAIL;
}

void MciDvdEngine::SaveState(IStream* stream)
{
    if (stream == nullptr)
        return;
    const int title = GetTitle();
    const int chapter = GetChapter();
    std::uint32_t total = 0;
    std::uint32_t current = 0;
    // Without time data nothing at all is written, not even the marker.
    if (TimeCodes(&total, &current) == QueryResult::NoData)
        return;
    const DvdTimeCode now = SplitDvdTimeCode(current);
    WriteValue(stream, kStateMarker);
    // After the marker come six 32-bit values, 28 bytes in all. The leading 1 tells RestoreState
    // that there is a position to return to, and the order here must match the indexes it uses.
    for (int value : {1, title, chapter, now.hours, now.minutes, now.seconds})
        WriteValue(stream, static_cast<std::uint32_t>(value));
}

void MciDvdEngine::RestoreState(IStream* stream)
{
    std::uint32_t marker = 0;
    if (stream == nullptr || !ReadValue(stream, &marker) || marker != kStateMarker)
        return;
    std::uint32_t values[6] = {};
    // All six values are read before any command is sent, so a stream that ends early leaves
    // playback untouched.
    for (std::uint32_t& value : values) {
        if (!ReadValue(stream, &value))
            return;
    }
    if (values[0] == 0)
        return;
    const auto title = static_cast<int>(values[1]);
    const auto chapter = static_cast<int>(values[2]);
    // The title must be started first, because PlayAtTime ignores its title and chapter and seeks
    // within the current title.
    PlayChapterInTitle(title, chapter);
    PlayAtTime(title, chapter, static_cast<int>(values[3]), static_cast<int>(values[4]), static_cast<int>(values[5]));
}

HRESULT MciDvdEngine::FrameStep()
{
    MCI_DGV_STEP_PARMS parameters;
    parameters.dwFrames = 1;
    return static_cast<HRESULT>(
        mciSendCommand(deviceId_, MCI_STEP, MCI_WAIT | MCI_DGV_STEP_FRAMES, reinterpret_cast<DWORD_PTR>(&parameters)));
}

BOOL MciDvdEngine::IsInMenu()
{
    // Any domain other than 5 counts as a menu, including the 0 that GetDomain gives when the
    // query fails.
    return (GetDomain() & 0xFF) != 5;
}

HRESULT MciDvdEngine::GetVideoSetting(DWORD item, int* value)
{
    MCI_STATUS_PARMS parameters;
    parameters.dwItem = item;
    const MCIERROR error =
        mciSendCommand(deviceId_, MCI_STATUS, MCI_WAIT | MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&parameters));
    if (value != nullptr)
        *value = static_cast<int>(parameters.dwReturn);
    return static_cast<HRESULT>(error);
}

HRESULT MciDvdEngine::SetVideoSetting(DWORD item, int value)
{
    MCI_DGV_SETVIDEO_PARMS parameters;
    parameters.dwItem = item;
    parameters.dwValue = static_cast<DWORD>(value);
    return static_cast<HRESULT>(mciSendCommand(deviceId_, MCI_SETVIDEO,
                                               MCI_WAIT | MCI_DGV_SETVIDEO_ITEM | MCI_DGV_SETVIDEO_VALUE,
                                               reinterpret_cast<DWORD_PTR>(&parameters)));
}

HRESULT MciDvdEngine::GetBrightness(int* value)
{
    // Reading and writing use separate item numbers: the getters take 0x4005 to 0x4007 and the
    // setters 0x4000 to 0x4002.
    return GetVideoSetting(0x4005, value);
}

HRESULT MciDvdEngine::GetSaturation(int* value)
{
    return GetVideoSetting(0x4006, value);
}

HRESULT MciDvdEngine::GetContrast(int* value)
{
    return GetVideoSetting(0x4007, value);
}

HRESULT MciDvdEngine::SetBrightness(int value)
{
    return SetVideoSetting(0x4000, value);
}

HRESULT MciDvdEngine::SetSaturation(int value)
{
    return SetVideoSetting(0x4001, value);
}

HRESULT MciDvdEngine::SetContrast(int value)
{
    return SetVideoSetting(0x4002, value);
}

HRESULT MciDvdEngine::GetProperty(DWORD property, int* value)
{
    DWORD_PTR answer = 0;
    const MCIERROR error = Send(10, kItemParam1Wait, property, 0, &answer);
    // On failure the caller's value stays untouched, so it can be preset with a default.
    if (error == 0 && value != nullptr)
        *value = static_cast<int>(answer);
    return static_cast<HRESULT>(error);
}

HRESULT MciDvdEngine::SetProperty(DWORD property, int value)
{
    return static_cast<HRESULT>(Send(9, kItemParams | MCI_WAIT, property, static_cast<DWORD_PTR>(value)));
}

HRESULT MciDvdEngine::GetTvStandard(int* value)
{
    int rate = 0;
    const HRESULT hr = GetProperty(1026, &rate);
    if (hr == 0 && value != nullptr) {
        // The low word holds the whole part of the rate and the high word thousandths: 29 and 970
        // make 29.97, which gives 1, while 25 and 0 make 25.0, below the limit of 26, which gives
        // 2.
        const auto word = static_cast<std::uint32_t>(rate);
        *value = (word >> 16) * 0.001 + (word & 0xFFFF) < 26.0 ? 2 : 1;
    }
    return hr;
}

HRESULT MciDvdEngine::GetOutputFlags(int* value)
{
    return GetProperty(1051, value);
}

HRESULT MciDvdEngine::SetOutputFlags(int value)
{
    return SetProperty(1051, value);
}

HRESULT MciDvdEngine::GetOutputIndex(int* value)
{
    return GetProperty(1060, value);
}

HRESULT MciDvdEngine::SetOutputIndex(int value)
{
    return SetProperty(1060, value);
}

HRESULT MciDvdEngine::GetAspectMode(int* value)
{
    return GetProperty(1299, value);
}

HRESULT MciDvdEngine::SetAspectMode(int value)
{
    return SetProperty(1299, value);
}

BOOL MciDvdEngine::GetAspectRatio(float* ratio)
{
    if (deviceId_ == 0)
        return FALSE;
    std::uint8_t attributes[2] = {};
    DWORD_PTR answer = 0;
    // Code 3 means 16:9 and any other code is taken as 4:3. Without an answer the caller's ratio
    // stays as it was, although the method still returns TRUE.
    if (Query(5, reinterpret_cast<DWORD_PTR>(attributes), &answer) == QueryResult::Answered && ratio != nullptr)
        *ratio = attributes[0] == 3 ? 1.7777778f : 1.3333334f;
    int value = 0;
    for (DWORD property : {1030u, 1031u, 1032u})
        GetProperty(property, &value);
    // Asking for the ratio also writes properties 1033 and 1054, so this call changes device state
    // and is more than a read. The results of these property calls are not checked.
    SetProperty(1033, 0x01E001E0);
    GetProperty(1033, &value);
    SetProperty(1054, 1);
    GetProperty(1054, &value);
    return TRUE;
}
