// The graph DVD engine's playback operations: speeds, chapters, menus, streams, times
// and the navigator's domain, each a navigator command with the flags it needs.
#include "Lumaro/player/dvd/DsDvdEngine.h"

#include "platform/dshow/core/Types.h"

#include <algorithm>

namespace {

// Flush drops what the filters still hold, so the change shows at once; Block keeps the call from
// returning until the navigator has carried the command out.
constexpr DWORD kFlushAndBlock = DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block;

// The rate of a speed state; negative backwards.
double RateOfState(std::uint8_t state)
{
    // States 2 to 4 speed up, 5 to 7 run backwards and 8 to 10 slow down. Any other state plays at
    // normal speed.
    switch (state) {
    case 2:
        return 2.0;
    case 3:
        return 4.0;
    case 4:
        return 8.0;
    case 5:
        return -2.0;
    case 6:
        return -4.0;
    case 7:
        return -8.0;
    case 8:
        return 0.5;
    case 9:
        return 0.25;
    case 10:
        return 0.125;
    default:
        return 1.0;
    }
}

// A time code read as one word is 0xFFFFFFFF when the navigator does not know it.
bool IsKnownTime(const DVD_HMSF_TIMECODE& time)
{
    return !(time.bHours == 0xFF && time.bMinutes == 0xFF && time.bSeconds == 0xFF && time.bFrames == 0xFF);
}

std::int64_t UnitsOf(const DVD_HMSF_TIMECODE& time)
{
    // Frames are dropped, so the result is whole seconds in 100 ns units: 1:02:03 gives (1 * 60 +
    // 2) * 60 + 3 = 3723 seconds, times UNITS.
    return ((time.bHours * 60 + time.bMinutes) * 60 + time.bSeconds) * UNITS;
}

} // namespace

// The state alone decides the command; the operation is not used. rate_ is noted even when there
// is no navigator or it refuses, and a later rate event overwrites it.
HRESULT DsDvdEngine::SendSpeed(DvdSpeedOperation, std::uint8_t state)
{
    const double rate = RateOfState(state);
    rate_ = rate;
    if (!control_)
        return E_UNEXPECTED;
    // The navigator takes the speed as a positive number and the direction from the method: state
    // 6 gives -4.0 and becomes PlayBackwards(4.0).
    if (rate < 0)
        return control_->PlayBackwards(-rate, kFlushAndBlock, nullptr);
    return control_->PlayForwards(rate, kFlushAndBlock, nullptr);
}

// The speed state goes back to normal whatever the navigator answers, so TestBackToNormal has no
// change to report afterwards.
HRESULT DsDvdEngine::NormalSpeed()
{
    rate_ = 1.0;
    const HRESULT hr = control_ ? control_->PlayForwards(1.0, kFlushAndBlock, nullptr) : E_UNEXPECTED;
    speedState_ = dssNormal;
    return hr;
}

BOOL DsDvdEngine::MoveChapter(bool next)
{
    if (!control_)
        return FALSE;
    const HRESULT hr = next ? control_->PlayNextChapter(DVD_CMD_FLAG_Flush, nullptr)
                            : control_->PlayPrevChapter(DVD_CMD_FLAG_Flush, nullptr);
    if (FAILED(hr))
        return FALSE;
    // The result is dropped: TRUE tells only that the navigator accepted the chapter command.
    RunWhenPaused(S_OK);
    return TRUE;
}

// An unknown key sends no command but still counts as success, and can therefore still start a
// paused menu.
BOOL DsDvdEngine::MenuAction(int key)
{
    if (!control_)
        return FALSE;
    HRESULT hr = S_OK;
    switch (key) {
    case dmkUp:
        hr = control_->SelectRelativeButton(DVD_Relative_Upper);
        break;
    case dmkDown:
        hr = control_->SelectRelativeButton(DVD_Relative_Lower);
        break;
    case dmkLeft:
        hr = control_->SelectRelativeButton(DVD_Relative_Left);
        break;
    case dmkRight:
        hr = control_->SelectRelativeButton(DVD_Relative_Right);
        break;
    case dmkActivate:
        hr = control_->ActivateButton();
        break;
    default:
        break;
    }
    if (FAILED(hr))
        return FALSE;
    // Domains 3 and 4 are the two menu domains of GetDomain. A paused menu is set running after
    // the key; a paused title stays paused. The domain is asked for after the command, not before
    // it.
    if (paused_) {
        const int domain = GetDomain();
        if (domain == 3 || domain == 4)
            Run();
    }
    return TRUE;
}

HRESULT DsDvdEngine::ShowMenu(int kind)
{
    if (!control_)
        return E_UNEXPECTED;
    // Kind 3 is the root menu; every other value asks for the title menu.
    const HRESULT hr = control_->ShowMenu(kind == 3 ? DVD_MENU_Root : DVD_MENU_Title, DVD_CMD_FLAG_None, nullptr);
    return FAILED(hr) ? hr : RunWhenPaused(hr);
}

HRESULT DsDvdEngine::Resume()
{
    if (!control_)
        return E_UNEXPECTED;
    const HRESULT hr = control_->Resume(DVD_CMD_FLAG_Block, nullptr);
    return FAILED(hr) ? hr : RunWhenPaused(hr);
}

// graphState_ changes only when the graph accepts, while the paused mark is set either way. After
// a refused pause graphState_ stays 2, so the next Run leaves the graph alone and only clears the
// mark.
HRESULT DsDvdEngine::Pause()
{
    if (!mediaControl_)
        return S_FALSE;
    const HRESULT hr = mediaControl_->Pause();
    if (SUCCEEDED(hr))
        graphState_ = 1;
    SetPaused(true);
    return hr;
}

HRESULT DsDvdEngine::Run()
{
    if (!mediaControl_)
        return S_FALSE;
    HRESULT hr = S_OK;
    // Only a paused graph is started; in states 0 and 2 just the paused mark is cleared. When the
    // start fails the state stays 1, so a later call tries again.
    if (graphState_ == 1) {
        hr = mediaControl_->Run();
        if (SUCCEEDED(hr))
            graphState_ = 2;
    }
    SetPaused(false);
    return hr;
}

HRESULT DsDvdEngine::ChangeAngle()
{
    ULONG available = 0;
    ULONG current = 0;
    if (!info_)
        return E_UNEXPECTED;
    const HRESULT hr = info_->GetCurrentAngle(&available, &current);
    if (FAILED(hr))
        return hr;
    // Angles count from 1 and wrap: with 3 available, 2 leads to 3, and 3 leads to 4 > 3, so to 1.
    // With a single angle, angle 1 is selected again.
    const ULONG next = current + 1 > available ? 1 : current + 1;
    return SelectAngle(static_cast<int>(next));
}

// The table is read again first, because the streams can differ from title to title. No usable
// stream is not an error.
HRESULT DsDvdEngine::ChangeLanguage()
{
    RefreshAudioTable();
    audioListChanged_ = 0;
    if (audioCount_ == 0)
        return S_OK;
    // The following streams in turn until one takes, at most back to the current one.
    const int current = CurrentAudioIndex();
    int next = current;
    // With 3 entries and entry 1 current the order is 2, 0, 1. The current entry comes last, so
    // E_FAIL means that it was refused too.
    do {
        next = next + 1 < audioCount_ ? next + 1 : 0;
        if (SelectAudioStream(next))
            return S_OK;
    } while (next != current);
    return E_FAIL;
}

void DsDvdEngine::SetVolume(BOOL mute, int level)
{
    if (!audio_)
        return;
    if (mute) {
        audio_->put_Volume(-10000);
        return;
    }
    // The volume is in hundredths of a decibel: level 100 gives 0 (full), 50 gives -1000 and 0
    // gives -2000, which is -20 dB and not silence. Only mute sends -10000.
    audio_->put_Volume(std::clamp(level, 0, 100) * 20 - 2000);
}

// TRUE comes once per return to normal: the rate is 1.0 again while speedState_ still names
// another speed, and the call itself then corrects speedState_. During a still the answer is FALSE
// and the speed state is left as it is.
BOOL DsDvdEngine::TestBackToNormal()
{
    if (stillEvent_) {
        stillFlag_ = 1;
        return FALSE;
    }
    stillFlag_ = 0;
    if (rate_ != 1.0)
        return FALSE;
    if (speedState_ == dssNormal)
        return FALSE;
    speedState_ = dssNormal;
    return TRUE;
}

// A missing navigator, a failed query and the stop domain all give 1. MenuAction relies on 3 and 4
// being the menus.
int DsDvdEngine::GetDomain()
{
    DVD_DOMAIN domain = DVD_DOMAIN_Stop;
    if (!info_ || FAILED(info_->GetCurrentDomain(&domain)))
        return 1;
    switch (domain) {
    case DVD_DOMAIN_FirstPlay:
        return 2;
    case DVD_DOMAIN_VideoManagerMenu:
        return 3;
    case DVD_DOMAIN_VideoTitleSetMenu:
        return 4;
    case DVD_DOMAIN_Title:
        return 5;
    default:
        return 1;
    }
}

BOOL DsDvdEngine::SelectAudioStream(int index)
{
    if (!control_ || index < 0 || index >= audioCount_)
        return FALSE;
    // The index is a place in the table, not a stream number. RefreshAudioTable leaves out streams
    // without a language name, so the two can differ.
    const int stream = audioStreams_[static_cast<std::size_t>(index)].stream;
    return SUCCEEDED(control_->SelectAudioStream(static_cast<ULONG>(stream), DVD_CMD_FLAG_None, nullptr));
}

BOOL DsDvdEngine::SelectSubpicture(int index, BOOL show)
{
    if (!control_ || index < 0)
        return FALSE;
    // The visibility goes first, and when it is refused the stream is not changed. Hiding
    // subtitles selects the given stream as well.
    if (FAILED(control_->SetSubpictureState(show, DVD_CMD_FLAG_None, nullptr)))
        return FALSE;
    // Without a table entry the index is the stream itself (the first one).
    const int stream = index < subtitleCount_ ? subtitleStreams_[static_cast<std::size_t>(index)].stream : index;
    return SUCCEEDED(control_->SelectSubpictureStream(static_cast<ULONG>(stream), DVD_CMD_FLAG_None, nullptr));
}

HRESULT DsDvdEngine::SelectAngle(int angle)
{
    return control_ ? control_->SelectAngle(static_cast<ULONG>(angle), DVD_CMD_FLAG_None, nullptr) : E_UNEXPECTED;
}

HRESULT DsDvdEngine::PlayChapter(int chapter)
{
    if (!control_)
        return E_UNEXPECTED;
    if (SUCCEEDED(control_->PlayChapter(static_cast<ULONG>(chapter), DVD_CMD_FLAG_Flush, nullptr)))
        RunWhenPaused(S_OK);
    // A refused chapter also ends in S_OK; only a missing navigator is reported as an error.
    return S_OK;
}

HRESULT DsDvdEngine::PlayChapterInTitle(int title, int chapter)
{
    if (!control_)
        return E_UNEXPECTED;
    // PlayChapter acts on the current title, so the title must have started first; the blocking
    // flag makes sure of that.
    HRESULT hr = control_->PlayTitle(static_cast<ULONG>(title), kFlushAndBlock, nullptr);
    if (SUCCEEDED(hr))
        hr = control_->PlayChapter(static_cast<ULONG>(chapter), kFlushAndBlock, nullptr);
    if (SUCCEEDED(hr))
        RunWhenPaused(S_OK);
    return S_OK;
}

bool DsDvdEngine::Location(DVD_PLAYBACK_LOCATION2* location)
{
    *location = {};
    return info_ && SUCCEEDED(info_->GetCurrentLocation(location));
}

bool DsDvdEngine::TotalTime(DVD_HMSF_TIMECODE* total)
{
    *total = {};
    ULONG flags = 0;
    // The time is cleared again on failure because the navigator may have filled it with 0xFF
    // bytes; GetPositionText ignores the result and prints whatever is left here.
    if (!info_ || FAILED(info_->GetTotalTitleTime(total, &flags)) || !IsKnownTime(*total)) {
        *total = {};
        return false;
    }
    return true;
}

void DsDvdEngine::GetTimes(std::int64_t* position, std::int64_t* duration)
{
    DVD_PLAYBACK_LOCATION2 location{};
    std::int64_t now = 0;
    if (Location(&location) && IsKnownTime(location.TimeCode))
        now = UnitsOf(location.TimeCode);
    DVD_HMSF_TIMECODE total{};
    // With an unknown length the position stands in for it: at 90 seconds both values are 90
    // seconds, so the position does not lie beyond the end.
    const std::int64_t length = TotalTime(&total) ? UnitsOf(total) : now;
    if (position != nullptr)
        *position = now;
    if (duration != nullptr)
        *duration = length;
}

void DsDvdEngine::GetPositionText(std::wstring* titleChapter, std::wstring* elapsed, std::wstring* total)
{
    if (titleChapter != nullptr)
        *titleChapter = DvdTitleChapterText(GetTitle(), GetChapter());
    if (elapsed != nullptr) {
        DVD_PLAYBACK_LOCATION2 location{};
        if (!Location(&location) || !IsKnownTime(location.TimeCode))
            location.TimeCode = {};
        *elapsed = DvdClockText(location.TimeCode.bHours, location.TimeCode.bMinutes, location.TimeCode.bSeconds);
    }
    if (total != nullptr) {
        DVD_HMSF_TIMECODE length{};
        TotalTime(&length);
        *total = DvdClockText(length.bHours, length.bMinutes, length.bSeconds);
    }
}

HRESULT DsDvdEngine::PlayAtTime(int title, int, int hours, int minutes, int seconds)
{
    if (!control_)
        return E_UNEXPECTED;
    // The chapter argument is not used, since the time counts from the start of the title. Each
    // part is narrowed to a byte, so callers must pass values from 0 to 255.
    DVD_HMSF_TIMECODE time{static_cast<BYTE>(hours), static_cast<BYTE>(minutes), static_cast<BYTE>(seconds), 0};
    const HRESULT hr = control_->PlayAtTimeInTitle(static_cast<ULONG>(title), &time, DVD_CMD_FLAG_Flush, nullptr);
    return FAILED(hr) ? hr : RunWhenPaused(hr);
}

int DsDvdEngine::GetChapter()
{
    DVD_PLAYBACK_LOCATION2 location{};
    return Location(&location) ? static_cast<int>(location.ChapterNum & 0xFF) : 0;
}

int DsDvdEngine::GetTitle()
{
    DVD_PLAYBACK_LOCATION2 location{};
    return Location(&location) ? static_cast<int>(location.TitleNum & 0xFF) : 0;
}

void DsDvdEngine::Seek(std::int64_t time)
{
    if (!control_)
        return;
    // Fractions of a second are dropped and negative times become 0: 3723.5 seconds seeks to
    // 1:02:03. The hours are capped at 255 to fit their byte.
    const std::int64_t seconds = std::max<std::int64_t>(time / UNITS, 0);
    DVD_HMSF_TIMECODE at{static_cast<BYTE>(std::min<std::int64_t>(seconds / 3600, 255)),
                         static_cast<BYTE>(seconds / 60 % 60), static_cast<BYTE>(seconds % 60), 0};
    if (SUCCEEDED(control_->PlayAtTimeInTitle(static_cast<ULONG>(GetTitle()), &at, DVD_CMD_FLAG_Flush, nullptr)))
        RunWhenPaused(S_OK);
}

HRESULT DsDvdEngine::FrameStep()
{
    // Stepping needs a paused picture. frameStep_ is empty when QueryGraphInterfaces found that
    // the graph cannot step.
    if (!frameStep_ || !paused_)
        return S_FALSE;
    return frameStep_->Step(1, nullptr);
}

BOOL DsDvdEngine::IsInMenu()
{
    DVD_DOMAIN domain = DVD_DOMAIN_Stop;
    // Everything but a confirmed title counts as a menu, including no disc and a failed query.
    return info_ && SUCCEEDED(info_->GetCurrentDomain(&domain)) && domain == DVD_DOMAIN_Title ? FALSE : TRUE;
}

HRESULT DsDvdEngine::SelectAtPosition(int x, int y)
{
    return control_ ? control_->SelectAtPosition(POINT{x, y}) : E_UNEXPECTED;
}

HRESULT DsDvdEngine::ActivateAtPosition(int x, int y)
{
    return control_ ? control_->ActivateAtPosition(POINT{x, y}) : E_UNEXPECTED;
}
