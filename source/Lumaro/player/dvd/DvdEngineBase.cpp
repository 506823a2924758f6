/*
 * Turns playback commands and the player's stream tables into calls on the virtual hooks that a
 * derived engine implements. Speed commands work out the next state, store it and only then send
 * it. Subtitle and audio commands refresh their table, ask for the current stream and select the
 * one after it; the text methods read the same tables for display. ResetForOpen has to run before
 * the tables are filled, since it empties them and arms the preferred languages. Later, a changed
 * stream count arms the matching preference again.
 */
#include "Lumaro/player/dvd/DvdEngineBase.h"

#include "Lumaro/player/OnScreenText.h"
#include "Lumaro/player/engine/EngineHosts.h"
#include "platform/dshow/installed/Languages.h"
#include "platform/fs/Drives.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cwctype>

namespace {

bool SameTextIgnoringCase(const std::wstring& text, const char* code)
{
    std::size_t i = 0;
    for (; i < text.size() && code[i] != '\0'; ++i) {
        // The cast through unsigned char keeps a byte above 127 from becoming a negative number
        // where char is signed.
        if (std::towlower(text[i]) != std::towlower(static_cast<wchar_t>(static_cast<unsigned char>(code[i]))))
            return false;
    }
    // Both texts must end together: "eng" against "en" stops at i = 2 with a letter left over, so
    // it is no match.
    return i == text.size() && code[i] == '\0';
}

std::wstring TwoDigits(int value)
{
    std::wstring text = std::to_wstring(value);
    // 5 becomes "05", while 12, 123 and -1 keep their own digits.
    return value >= 0 && value < 10 ? L"0" + text : text;
}

} // namespace

std::uint8_t NextDvdSpeedState(DvdSpeedOperation operation, std::uint8_t state)
{
    // Repeating an operation walks its three states and then returns to normal: FastForward goes
    // 1, 2, 3, 4, 1. From another operation's state it starts its own cycle, so FastForward in
    // state 9 gives 2. The state + 1 steps rely on the three values of a direction being
    // consecutive in DvdSpeedState.
    switch (operation) {
    case DvdSpeedOperation::FastForward:
        return state >= dssForward2 && state < dssForward8 ? state + 1 : state == dssForward8 ? dssNormal : dssForward2;
    case DvdSpeedOperation::SlowForward:
        return state >= dssSlow2 && state < dssSlow8 ? state + 1 : state == dssSlow8 ? dssNormal : dssSlow2;
    case DvdSpeedOperation::PlayBackwards:
        return state >= dssBackward2 && state < dssBackward8 ? state + 1
            : state == dssBackward8                          ? dssNormal
                                                             : dssBackward2;
    case DvdSpeedOperation::PlayNormal:
        break;
    }
    return dssNormal;
}

std::wstring DvdTitleChapterText(int title, int chapter)
{
    return OnScreenText(L"dvd.titlechapter", L"T:%1 C:%2", {TwoDigits(title), TwoDigits(chapter)});
}

std::wstring DvdClockText(int hours, int minutes, int seconds)
{
    return TwoDigits(hours) + L":" + TwoDigits(minutes) + L":" + TwoDigits(seconds);
}

HRESULT DvdEngineBase::CycleSpeed(DvdSpeedOperation operation)
{
    // During a still the speed state is left alone, nothing is sent, and the flag itself is the
    // result.
    if (stillFlag_)
        return stillFlag_;
    // The state is stored before it is sent so that SendSpeed can overrule it, as MciDvdEngine
    // does when the device refuses.
    speedState_ = NextDvdSpeedState(operation, speedState_);
    return SendSpeed(operation, speedState_);
}

HRESULT DvdEngineBase::PlayNormal()
{
    return CycleSpeed(DvdSpeedOperation::PlayNormal);
}

HRESULT DvdEngineBase::SlowForward()
{
    return CycleSpeed(DvdSpeedOperation::SlowForward);
}

HRESULT DvdEngineBase::FastForward()
{
    return CycleSpeed(DvdSpeedOperation::FastForward);
}

HRESULT DvdEngineBase::PlayBackwards()
{
    return CycleSpeed(DvdSpeedOperation::PlayBackwards);
}

BOOL DvdEngineBase::NextChapter()
{
    // A fast, slow or backward run is asked to end first, so that the chapter move starts from
    // normal play.
    if (speedState_ != dssNormal)
        NormalSpeed();
    return MoveChapter(true);
}

BOOL DvdEngineBase::PreviousChapter()
{
    if (speedState_ != dssNormal)
        NormalSpeed();
    return MoveChapter(false);
}

// Pause takes precedence over the speed: 1 means paused, -1 normal play, and otherwise the result
// is the DvdSpeedState value, 2 to 10.
void DvdEngineBase::GetSpeed(int* speed)
{
    if (speed == nullptr)
        return;
    *speed = paused_ ? 1 : speedState_ == dssNormal ? -1 : speedState_;
}

HRESULT DvdEngineBase::ChangeSubtitle()
{
    RefreshSubtitleTable();
    subtitleListChanged_ = 0;
    int index = 0;
    bool shown = false;
    ReadSubpicture(&index, &shown);
    // With no streams listed the command still works as a switch, turning stream 0 on or off.
    if (subtitleCount_ == 0)
        return SelectSubpicture(0, !shown);
    if (!shown)
        return SelectSubpicture(0, TRUE);
    // After the last stream the subtitles go off, and the next call starts again at the first.
    // With 3 streams the order is 0, 1, 2, off, 0.
    const int next = index + 1;
    if (next >= subtitleCount_)
        return SelectSubpicture(0, FALSE);
    return SelectSubpicture(next, TRUE);
}

HRESULT DvdEngineBase::ChangeLanguage()
{
    RefreshAudioTable();
    audioListChanged_ = 0;
    if (audioCount_ == 0)
        return S_OK;
    int next = CurrentAudioIndex() + 1;
    // Wraps after the last stream; a negative index from the engine also leads back to the first.
    if (next < 0 || next >= audioCount_)
        next = 0;
    return SelectAudioStream(next);
}

HRESULT DvdEngineBase::ChangeAngle()
{
    // With 3 angles the order is 1, 2, 3, 1. An unknown current angle, 0, leads to angle 1.
    int next = CurrentAngle() + 1;
    if (next > AngleCount())
        next = 1;
    return SelectAngle(next);
}

void DvdEngineBase::GetSubtitleText(std::wstring* text)
{
    if (text == nullptr)
        return;
    RefreshSubtitleTable();
    int index = 0;
    bool shown = false;
    ReadSubpicture(&index, &shown);
    if (subtitleCount_ == 0) {
        *text = shown ? OnScreenText(L"dvd.subtitleon", L"SUBTITLE ON") : OnScreenText(L"subtitleoff", L"SUBTITLE OFF");
        return;
    }
    if (!shown) {
        *text = OnScreenText(L"subtitleoff", L"SUBTITLE OFF");
        return;
    }
    // The index comes from an engine hook, so it is clamped to the filled entries. The text counts
    // from 1.
    index = std::clamp(index, 0, subtitleCount_ - 1);
    *text = std::to_wstring(index + 1) + L". " + LanguageName(subtitleStreams_[static_cast<std::size_t>(index)].name);
}

void DvdEngineBase::GetAudioText(std::wstring* text)
{
    if (text == nullptr)
        return;
    RefreshAudioTable();
    if (audioCount_ == 0) {
        text->clear();
        return;
    }
    // The clamp is needed because the index may be the device's raw answer. For the first stream,
    // named English, with format text "DD " and 6 channels, the result is "1. English DD 6CH".
    const int index = std::clamp(CurrentAudioIndex(), 0, audioCount_ - 1);
    const DvdAudioEntry& entry = audioStreams_[static_cast<std::size_t>(index)];
    *text = std::to_wstring(index + 1) + L". " + LanguageName(entry.name) + L" " + AudioFormatText(entry.format)
        + std::to_wstring(entry.channels) + L"CH";
}

void DvdEngineBase::GetAngleText(std::wstring* text)
{
    if (text != nullptr)
        *text = OnScreenText(L"dvd.angle", L"Angle %1", {std::to_wstring(CurrentAngle())});
}

BOOL DvdEngineBase::IsOnDrive(const std::wstring& drive)
{
    // While no disc is open both stored names are empty, and without this test an empty drive
    // would match them.
    if (drive.empty())
        return FALSE;
    return drive == driveMount_ || drive == driveNode_;
}

const char* DvdEngineBase::PreferredAudioCode() const
{
    return Languages::PreferredAudio();
}

const char* DvdEngineBase::PreferredSubtitleCode() const
{
    return Languages::PreferredSubtitle();
}

bool DvdEngineBase::SelectPreferred(bool audio)
{
    int& changed = audio ? audioListChanged_ : subtitleListChanged_;
    int& applied = audio ? preferredAudioApplied_ : preferredSubtitleApplied_;
    if (!IsOpen())
        return false;
    // The refresh must come before the test of applied, because a changed stream count clears that
    // flag through the Store method.
    if (changed) {
        if (audio)
            RefreshAudioTable();
        else
            RefreshSubtitleTable();
    }
    if (applied)
        return false;
    // The attempt is used up even when no preference is set or no stream matches. A stream chosen
    // later by hand thus stays until the stream count changes or a disc is opened.
    applied = 1;
    const char* code = audio ? PreferredAudioCode() : PreferredSubtitleCode();
    if (code == nullptr)
        return false;
    const int count = audio ? audioCount_ : subtitleCount_;
    for (int i = 0; i < count; ++i) {
        const std::wstring& name = audio ? audioStreams_[static_cast<std::size_t>(i)].name
                                         : subtitleStreams_[static_cast<std::size_t>(i)].name;
        if (!SameTextIgnoringCase(name, code))
            continue;
        if (audio)
            SelectAudioStream(i);
        else
            SelectSubpicture(i, TRUE);
        return true;
    }
    return false;
}

HRESULT DvdEngineBase::ApplyPreferredSubtitle()
{
    SelectPreferred(false);
    return S_OK;
}

HRESULT DvdEngineBase::ApplyPreferredAudio()
{
    SelectPreferred(true);
    return S_OK;
}

void DvdEngineBase::StoreAudioTable(std::span<const DvdAudioEntry> entries)
{
    const auto count = static_cast<std::uint8_t>(std::min<std::size_t>(entries.size(), kMaxAudio));
    // A table with the same number of streams leaves both flags alone, so rereading it does not
    // apply the preference a second time.
    if (count != audioCount_) {
        audioListChanged_ = 1;
        preferredAudioApplied_ = 0;
    }
    std::copy_n(entries.begin(), count, audioStreams_.begin());
    audioCount_ = count;
}

void DvdEngineBase::StoreSubtitleTable(std::span<const DvdSubtitleEntry> entries)
{
    const auto count = static_cast<std::uint8_t>(std::min<std::size_t>(entries.size(), kMaxSubtitles));
    if (count != subtitleCount_) {
        subtitleListChanged_ = 1;
        preferredSubtitleApplied_ = 0;
    }
    std::copy_n(entries.begin(), count, subtitleStreams_.begin());
    subtitleCount_ = count;
}

void DvdEngineBase::ResetForOpen(const std::wstring& ifoPath)
{
    // With the counts at 0, the first table that has entries counts as changed.
    audioCount_ = 0;
    subtitleCount_ = 0;
    audioListChanged_ = 1;
    subtitleListChanged_ = 1;
    preferredAudioApplied_ = 0;
    preferredSubtitleApplied_ = 0;
    paused_ = 0;
    speedState_ = dssNormal;
    stillFlag_ = 0;
    // The drive is the deepest mount among the host's drives that holds the path.
    const std::string path = WideToUtf8(ifoPath);
    // Length of the longest matching mount so far. For "/media/dvd/VIDEO_TS" the root mount gives
    // 1 and "/media/dvd" then replaces it with 10.
    std::size_t best = 0;
    driveMount_.clear();
    driveNode_.clear();
    for (const Drive& drive : host_ != nullptr ? host_->Drives() : ListDrives()) {
        const std::string& mount = drive.mountPoint;
        // A drive with nothing mounted holds no folder.
        if (mount.empty())
            continue;
        // The character after the mount must be a slash or the end of the path, otherwise
        // "/media/dvd" would also claim "/media/dvd2/VIDEO_TS".
        const bool holds = mount == "/"
            || (path.compare(0, mount.size(), mount) == 0
                && (path.size() == mount.size() || path[mount.size()] == '/'));
        if (holds && mount.size() >= best) {
            best = mount.size();
            driveMount_ = Utf8ToWide(mount);
            driveNode_ = Utf8ToWide(drive.deviceNode);
        }
    }
    // Without a matching mount the folder of the path stands in: "/discs/film/VIDEO_TS.IFO" gives
    // "/discs/film". A path without a slash leaves the mount empty.
    if (driveMount_.empty())
        driveMount_ = ifoPath.substr(0, ifoPath.rfind(L'/') == std::wstring::npos ? 0 : ifoPath.rfind(L'/'));
}

void DvdEngineBase::ResetForClose()
{
    driveMount_.clear();
    driveNode_.clear();
    paused_ = 0;
}

void DvdEngineBase::SetPaused(bool paused)
{
    // Setting the flag to the value it already has returns here, so the host is not notified
    // twice.
    if ((paused_ != 0) == paused)
        return;
    paused_ = paused ? 1 : 0;
    if (host_ != nullptr)
        host_->PauseStateChanged();
}

HRESULT DvdEngineBase::RunWhenPaused(HRESULT result)
{
    // For commands that make the disc play on: while paused, Run ends the pause and its result
    // replaces the command's own.
    return paused_ ? Run() : result;
}
