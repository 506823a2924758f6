/*
 * Plays a DVD through a decoder card's control object. Open creates the control, starts the disc
 * and reads the title, audio and subtitle tables; Close stops it and drops its interfaces. The
 * control sends status blocks to OnReport, and the domain and the times are answered from the last
 * block instead of by a new query. Reports and play state share lock_, which the control's thread
 * may want, so Release must run without it. Changes made by a report wait in flags until
 * TestBackToNormal is polled.
 */
#include "Lumaro/player/dvd/XcardDvdEngine.h"

#include "Lumaro/player/engine/EngineHosts.h"
#include "common/TraceLog.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Stream.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/dshow/installed/Languages.h"
#include "platform/kernel/Time.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

namespace {

// The state stream's marker of this engine.
constexpr std::uint32_t kXcardStateMarker = 2;
// With 100 ms between tries, a refused disc costs 200 ms of waiting.
constexpr int kInitAttempts = 3;
// With 50 ms after each failed try, the waiting adds up to one second at most.
constexpr int kPlayNormalAttempts = 20;

// The name of a 16-bit language code: its two letters in upper case, the first in the
// high byte; the stream's number + 1 without a code.
std::wstring XcardLanguageName(WORD code, int stream)
{
    // 0x656E splits into 'e' and 'n' and gives "EN". Only the high byte decides whether there is a
    // code; a zero low byte gives a one-letter name.
    const auto first = static_cast<wchar_t>(code >> 8);
    const auto second = static_cast<wchar_t>(code & 0xFF);
    if (first == 0)
        return std::to_wstring(stream + 1);
    std::wstring name{static_cast<wchar_t>(std::towupper(first))};
    if (second != 0)
        name.push_back(static_cast<wchar_t>(std::towupper(second)));
    return name;
}

// The packed two-letter code of a preferred language; 0 when none is set or known.
WORD PackedCode(const char* (*preferred)(LCID*))
{
    // The preference is taken from the LCID written through the pointer, not from the returned
    // text; lcid stays 0 when nothing is written.
    LCID lcid = 0;
    preferred(&lcid);
    return Languages::FindByLcid(lcid);
}

// The result is empty when the control lacks the interface, which callers test before use.
template <typename Interface>
ComPtr<Interface> QueryControl(IUnknown* control)
{
    ComPtr<Interface> found;
    control->QueryInterface(Interface::Iid, reinterpret_cast<void**>(found.GetAddressOf()));
    return found;
}

// value is a reference because callers fill it in the call that yields hr, within the same
// argument list. A copy could be taken before that call has run.
HRESULT ToInt(HRESULT hr, const DWORD& value, int* out)
{
    if (SUCCEEDED(hr) && out != nullptr)
        *out = static_cast<int>(value);
    return hr;
}

} // namespace

// The control holds this object as its callback context, so its thread has to end before the
// members go.
XcardDvdEngine::~XcardDvdEngine()
{
    if (control_)
        Close();
}

// Runs as the control's callback, with the engine as context. Only the back-to-normal report may
// come without data; the other two are copied whole, so data must hold the full block.
void XcardDvdEngine::OnReport(int kind, const void* data, void* context)
{
    auto* engine = static_cast<XcardDvdEngine*>(context);
    if (engine == nullptr || (data == nullptr && kind != XcardDvdReportBackToNormal))
        return;
    std::lock_guard hold(engine->lock_);
    switch (kind) {
    case XcardDvdReportStatus:
        std::memcpy(engine->status_.data(), data, XcardDvdStatusSize);
        break;
    case XcardDvdReportExtra:
        std::memcpy(engine->extra_.data(), data, sizeof engine->extra_);
        break;
    case XcardDvdReportBackToNormal:
        engine->BackToNormal();
        break;
    default:
        break;
    }
}

// The caller holds lock_. Only the record of the speed is reset here, with no speed command sent,
// while a paused disc is really set running. changedFlag_ is raised only if one of the two was
// different before.
void XcardDvdEngine::BackToNormal()
{
    stillFlag_ = 0;
    if (speedState_ != dssNormal) {
        speedState_ = dssNormal;
        changedFlag_ = 1;
    }
    if (paused_) {
        control_->Run();
        // The host hears of it from the engine thread's next poll: this may be the
        // control's thread.
        paused_ = 0;
        pauseChangePending_ = true;
        changedFlag_ = 1;
    }
}

// Counts in 32-bit words: index 3 reads bytes 12 to 15 of the last status block. The caller holds
// lock_, so a report cannot change the block meanwhile.
std::uint32_t XcardDvdEngine::StatusWord(std::size_t index) const
{
    std::uint32_t word = 0;
    std::memcpy(&word, status_.data() + 4 * index, sizeof word);
    return word;
}

// The value starts at 0, so callers that ignore the result read 0 when there is no control.
bool XcardDvdEngine::Current(LONG kind, DWORD* value)
{
    *value = 0;
    return control_ && SUCCEEDED(control_->GetCurrent(kind, value));
}

// On failure the control and its interfaces may be partly set up, and the caller has to call
// Release.
bool XcardDvdEngine::StartControl(const std::wstring& folder, BOOL wide, BOOL* regionError)
{
    TraceLog& log = GetTraceLog();
    HRESULT hr = CoCreateInstance(CLSID_XcardDvdControl, nullptr, CLSCTX_INPROC_SERVER, IXcardDvdControl::Iid,
                                  reinterpret_cast<void**>(control_.GetAddressOf()));
    if (FAILED(hr)) {
        log.Error(hr, L"Failed to create DVD control");
        return false;
    }
    // None of these five is required: a missing one leaves its pointer empty and only the methods
    // that use it do without.
    picture_ = QueryControl<IXcardPicture>(control_.Get());
    output_ = QueryControl<IXcardOutput>(control_.Get());
    volume_ = QueryControl<IBasicAudio>(control_.Get());
    aspect_ = QueryControl<IXcardAudio>(control_.Get());
    video_ = QueryControl<IBasicVideo2>(control_.Get());

    DWORD modes[4] = {};
    control_->GetVideoModes(modes);
    hr = control_->SetPreferredVideoMode(wide ? 3 : 2);
    if (FAILED(hr)) {
        log.Error(hr, L"Failed to set prefered video mode");
        return false;
    }
    // Without a preference the control keeps its own language setting.
    if (const WORD menu = PackedCode(Languages::PreferredDvdMenu); menu != 0)
        control_->SetMenuLanguage(menu);
    if (const WORD audio = PackedCode(Languages::PreferredAudio); audio != 0)
        control_->SetAudioLanguage(audio);

    // Only this loop sets regionError; the other failures leave the caller's value as it was.
    for (int attempt = 1;; ++attempt) {
        hr = control_->InitWithPath(folder.c_str());
        if (SUCCEEDED(hr))
            break;
        log.Error(hr, L"Failed to init with path");
        if (attempt == kInitAttempts) {
            // A disc the card refuses again and again is one of another region.
            if (regionError != nullptr)
                *regionError = TRUE;
            return false;
        }
        Sleep(100);
    }
    {
        // Cleared before the callback is set, so the first report of the new disc cannot be wiped.
        std::lock_guard hold(lock_);
        status_.fill(0);
        extra_.fill(0);
        changedFlag_ = 0;
        pauseChangePending_ = false;
    }
    // Set before Play, so that reports are received from the start of playback.
    hr = control_->SetCallback(&XcardDvdEngine::OnReport, this);
    if (FAILED(hr)) {
        log.Error(hr, L"Failed to set call back");
        return false;
    }
    hr = control_->Play();
    if (FAILED(hr)) {
        log.Error(hr, L"Failed to play");
        return false;
    }
    return true;
}

void XcardDvdEngine::Release()
{
    // ReleaseDisc ends the control's thread; the lock is not held, as that thread may
    // be waiting for it.
    if (control_)
        control_->ReleaseDisc();
    // Also runs after a StartControl that failed early, when some or all of these are still empty.
    picture_.Reset();
    output_.Reset();
    volume_.Reset();
    aspect_.Reset();
    video_.Reset();
    control_.Reset();
}

// A disc that is still open is closed first. When the start fails, everything is released again
// and FALSE returned.
BOOL XcardDvdEngine::Open(HWND videoWindow, const std::wstring& ifoPath, BOOL wide, int, BOOL* regionError)
{
    if (control_)
        Close();
    const std::size_t slash = ifoPath.rfind(L'/');
    // "/disc/VIDEO_TS/VIDEO_TS.IFO" gives "/disc/VIDEO_TS"; a path without a slash gives an empty
    // folder.
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : ifoPath.substr(0, slash);
    if (!StartControl(folder, wide, regionError)) {
        Release();
        return FALSE;
    }
    {
        // The control is already playing and may report from its own thread, so the shared state
        // is filled under the lock.
        std::lock_guard hold(lock_);
        ResetForOpen(ifoPath);
        ReadTitleTable();
    }
    // These two take the lock themselves, and only to store their result.
    RefreshAudioTable();
    RefreshSubtitleTable();
    // The card draws on its own output.
    if (videoWindow != nullptr)
        ShowWindow(videoWindow, SW_HIDE);
    ApplyPreferredAudio();
    ApplyPreferredSubtitle();
    return TRUE;
}

// The caller holds lock_. If the title count cannot be read, the tables stay zeroed and
// titleCount_ is 0.
void XcardDvdEngine::ReadTitleTable()
{
    speedState_ = dssNormal;
    titleCount_ = 0;
    chaptersPerTitle_.fill(0);
    anglesPerTitle_.fill(0);
    BYTE titles = 0;
    if (FAILED(control_->GetTitleCount(&titles)))
        return;
    // Capped so that the loop stays within the per-title tables.
    titleCount_ = static_cast<std::uint8_t>(std::min<int>(titles, kMaxTitles));
    for (int title = 1; title <= titleCount_; ++title) {
        // Both start at 0, which is what a title keeps if its query fails without writing a value.
        WORD chapters = 0;
        BYTE angles = 0;
        control_->GetChapterCount(title, &chapters);
        control_->GetAngleCount(title, &angles);
        // The two tables are indexed differently: title 1 has its chapters in slot 0 and its
        // angles in slot 1. Code that reads them has to do the same.
        chaptersPerTitle_[static_cast<std::size_t>(title - 1)] = chapters;
        anglesPerTitle_[static_cast<std::size_t>(title)] = angles;
    }
}

// Stop and Release run before the lock is taken; holding it here could block the control's thread
// while ReleaseDisc waits for that thread to end.
HRESULT XcardDvdEngine::Close()
{
    if (control_)
        control_->Stop();
    Release();
    std::lock_guard hold(lock_);
    ResetForClose();
    return S_OK;
}

// Asks the control without the lock and takes it only to store the finished table. If the count
// cannot be read, the old table stays.
void XcardDvdEngine::RefreshAudioTable()
{
    BYTE count = 0;
    if (!control_ || FAILED(control_->GetAudioCount(&count)))
        return;
    std::vector<DvdAudioEntry> entries;
    for (int i = 0; i < count && i < kMaxAudio; ++i) {
        BYTE unused = 0;
        BYTE channelsMinusOne = 0;
        WORD language = 0;
        BYTE format = 0;
        if (FAILED(control_->GetAudioAttributes(i, &unused, &unused, &channelsMinusOne, &language, &unused, &format,
                                                &unused)))
            continue;
        // A stream whose attributes fail is skipped, so the entry carries the card's own number:
        // with stream 1 skipped, entry 1 is stream 2. The card gives channels minus one, so 5 is
        // stored as 6.
        entries.push_back({i, XcardLanguageName(language, i), language, format, channelsMinusOne + 1});
    }
    std::lock_guard hold(lock_);
    StoreAudioTable(entries);
}

void XcardDvdEngine::RefreshSubtitleTable()
{
    BYTE count = 0;
    if (!control_ || FAILED(control_->GetSubpictureCount(&count)))
        return;
    std::vector<DvdSubtitleEntry> entries;
    for (int i = 0; i < count && i < kMaxSubtitles; ++i) {
        WORD language = 0;
        BYTE extension = 0;
        if (FAILED(control_->GetSubpictureAttributes(i, &language, &extension)))
            continue;
        entries.push_back({i, XcardLanguageName(language, i), language, extension});
    }
    std::lock_guard hold(lock_);
    StoreSubtitleTable(entries);
}

// The card's stream number is not a table position, as skipped streams leave gaps;
// CurrentStreamIndex gets the table along with the number.
int XcardDvdEngine::CurrentAudioIndex()
{
    DWORD stream = 0;
    Current(XcardDvdCurrentAudio, &stream);
    return CurrentStreamIndex(std::span<const DvdAudioEntry>(audioStreams_.data(), audioCount_),
                              static_cast<int>(stream));
}

// One word holds both answers: the low six bits are the stream number, 0 to 63, and flag bits tell
// whether it is shown. A stream limited to forced subtitles counts as not shown.
void XcardDvdEngine::ReadSubpicture(int* index, bool* shown)
{
    DWORD status = 0;
    Current(XcardDvdCurrentSubpicture, &status);
    *shown = (status & XcardDvdSubpictureShown) != 0 && (status & XcardDvdSubpictureForcedOnly) == 0;
    *index = CurrentStreamIndex(std::span<const DvdSubtitleEntry>(subtitleStreams_.data(), subtitleCount_),
                                static_cast<int>(status & 0x3F));
}

int XcardDvdEngine::CurrentAngle()
{
    DWORD angle = 0;
    Current(XcardDvdCurrentAngle, &angle);
    return static_cast<int>(angle);
}

HRESULT XcardDvdEngine::SendSpeed(DvdSpeedOperation operation, std::uint8_t state)
{
    // Indexed by the speed state. Rates are positive even for the backward states, as the
    // direction comes from the call chosen below.
    static constexpr double kRates[] = {1, 1, 2, 4, 8, 2, 4, 8, 0.5, 0.25, 0.125};
    if (operation == DvdSpeedOperation::PlayNormal) {
        HRESULT hr = E_FAIL;
        // Return to normal speed is tried repeatedly, since a refusal may pass; the last result is
        // returned if none succeeds.
        for (int attempt = 0; attempt < kPlayNormalAttempts; ++attempt) {
            hr = control_->PlayForward(1.0);
            if (SUCCEEDED(hr))
                break;
            Sleep(50);
        }
        return hr;
    }
    // A state beyond the table plays at normal rate.
    const double rate = state < std::size(kRates) ? kRates[state] : 1.0;
    if (state >= dssBackward2 && state <= dssBackward8)
        return control_->PlayBackward(rate);
    return control_->PlayForward(rate);
}

// The speed methods hold the lock around the base class's work, so a report on the control's
// thread cannot reset speedState_ in the middle of it.
HRESULT XcardDvdEngine::PlayNormal()
{
    std::lock_guard hold(lock_);
    return DvdEngineBase::PlayNormal();
}

HRESULT XcardDvdEngine::SlowForward()
{
    std::lock_guard hold(lock_);
    return DvdEngineBase::SlowForward();
}

HRESULT XcardDvdEngine::FastForward()
{
    std::lock_guard hold(lock_);
    return DvdEngineBase::FastForward();
}

HRESULT XcardDvdEngine::PlayBackwards()
{
    std::lock_guard hold(lock_);
    return DvdEngineBase::PlayBackwards();
}

// Sends a single command, without the retries of SendSpeed, and records normal speed only when the
// control accepts it.
HRESULT XcardDvdEngine::NormalSpeed()
{
    std::lock_guard hold(lock_);
    const HRESULT hr = control_->PlayForward(1.0);
    if (SUCCEEDED(hr))
        speedState_ = dssNormal;
    return hr;
}

BOOL XcardDvdEngine::NextChapter()
{
    std::lock_guard hold(lock_);
    return DvdEngineBase::NextChapter();
}

BOOL XcardDvdEngine::PreviousChapter()
{
    std::lock_guard hold(lock_);
    return DvdEngineBase::PreviousChapter();
}

// The result is TRUE whatever the control answers, and RunWhenPaused is called in either case.
BOOL XcardDvdEngine::MoveChapter(bool next)
{
    if (next)
        control_->NextChapter();
    else
        control_->PreviousChapter();
    RunWhenPaused(S_OK);
    return TRUE;
}

int XcardDvdEngine::GetPlayState()
{
    std::lock_guard hold(lock_);
    return speedState_;
}

BOOL XcardDvdEngine::IsPaused()
{
    std::lock_guard hold(lock_);
    return paused_;
}

void XcardDvdEngine::GetSpeed(int* speed)
{
    std::lock_guard hold(lock_);
    DvdEngineBase::GetSpeed(speed);
}

// A key outside the five menu keys returns TRUE without reaching the control.
BOOL XcardDvdEngine::MenuAction(int key)
{
    std::lock_guard hold(lock_);
    HRESULT hr = S_OK;
    switch (key) {
    case dmkUp:
        hr = control_->MenuUp();
        break;
    case dmkDown:
        hr = control_->MenuDown();
        break;
    case dmkLeft:
        hr = control_->MenuLeft();
        break;
    case dmkRight:
        hr = control_->MenuRight();
        break;
    case dmkActivate:
        hr = control_->MenuActivate();
        break;
    default:
        return TRUE;
    }
    // After an accepted key outside the title domain, a paused disc is set running again.
    // GetDomain and Run take lock_ once more on this thread, so it has to be a recursive lock.
    if (SUCCEEDED(hr) && paused_ && (GetDomain() & 0xFF) != static_cast<int>(XcardDvdDomainTitle))
        Run();
    return SUCCEEDED(hr);
}

// A pause is only ended when the control accepts the menu call; otherwise its error is returned
// and the pause stays.
HRESULT XcardDvdEngine::ShowMenu(int kind)
{
    std::lock_guard hold(lock_);
    const HRESULT hr = control_->ShowMenu(kind);
    return FAILED(hr) ? hr : RunWhenPaused(hr);
}

HRESULT XcardDvdEngine::Resume()
{
    std::lock_guard hold(lock_);
    const HRESULT hr = control_->ResumeFromMenu();
    return FAILED(hr) ? hr : RunWhenPaused(hr);
}

HRESULT XcardDvdEngine::Pause()
{
    std::lock_guard hold(lock_);
    const HRESULT hr = control_->Pause();
    SetPaused(true);
    return hr;
}

HRESULT XcardDvdEngine::Run()
{
    std::lock_guard hold(lock_);
    const HRESULT hr = control_->Run();
    SetPaused(false);
    return hr;
}

void XcardDvdEngine::SetVolume(BOOL mute, int level)
{
    // put_Volume takes hundredths of a decibel: level 100 gives 0, 50 gives -300 and 0 gives -600,
    // just 6 dB down. Silence, -10000, comes from mute alone.
    if (volume_)
        volume_->put_Volume(mute ? -10000 : std::clamp(level, 0, 100) * 6 - 600);
}

BOOL XcardDvdEngine::TestBackToNormal()
{
    BOOL changed = FALSE;
    bool pauseChanged = false;
    {
        // The flags are read and cleared in one hold of the lock, so a report arriving in between
        // cannot be lost.
        std::lock_guard hold(lock_);
        changed = changedFlag_;
        changedFlag_ = 0;
        pauseChanged = pauseChangePending_;
        pauseChangePending_ = false;
    }
    // Called after the lock is dropped, so the control's thread is not kept waiting while the host
    // reacts.
    if (pauseChanged && host_ != nullptr)
        host_->PauseStateChanged();
    return changed;
}

// Word 1 of the status block is the domain. It is returned whole, and the callers here compare
// only its low byte.
int XcardDvdEngine::GetDomain()
{
    std::lock_guard hold(lock_);
    return static_cast<int>(StatusWord(1));
}

BOOL XcardDvdEngine::SelectAudioStream(int index)
{
    return SUCCEEDED(control_->SelectAudioStream(index));
}

BOOL XcardDvdEngine::SelectSubpicture(int index, BOOL show)
{
    return SUCCEEDED(control_->SelectSubpicture(index, show));
}

HRESULT XcardDvdEngine::SelectAngle(int angle)
{
    return SUCCEEDED(control_->SelectAngle(angle));
}

HRESULT XcardDvdEngine::PlayChapter(int chapter)
{
    std::lock_guard hold(lock_);
    if (SUCCEEDED(control_->PlayChapter(chapter)))
        RunWhenPaused(S_OK);
    return 0;
}

HRESULT XcardDvdEngine::PlayChapterInTitle(int title, int chapter)
{
    std::lock_guard hold(lock_);
    if (SUCCEEDED(control_->PlayChapterInTitle(title, chapter)))
        RunWhenPaused(S_OK);
    return 0;
}

// Words 3 and 5 are the elapsed and remaining seconds. Widening them to 64 bits first matters, as
// times 10,000,000 a 32-bit value would overflow after 429 s. 60 s elapsed and 120 s left give
// 600,000,000 and 1,800,000,000.
void XcardDvdEngine::GetTimes(std::int64_t* position, std::int64_t* duration)
{
    std::lock_guard hold(lock_);
    const std::int64_t elapsed = StatusWord(3);
    const std::int64_t remaining = StatusWord(5);
    if (position != nullptr)
        *position = elapsed * 10'000'000;
    if (duration != nullptr)
        *duration = (elapsed + remaining) * 10'000'000;
}

void XcardDvdEngine::GetPositionText(std::wstring* titleChapter, std::wstring* elapsed, std::wstring* total)
{
    std::lock_guard hold(lock_);
    if (titleChapter != nullptr)
        *titleChapter = DvdTitleChapterText(GetTitle(), GetChapter());
    // 3725 seconds become 1 hour, 2 minutes and 5 seconds.
    const auto clock = [](std::int64_t seconds) {
        return DvdClockText(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                            static_cast<int>(seconds % 60));
    };
    // Both words are read in one hold of the lock, so elapsed and total come from the same report.
    const std::int64_t now = StatusWord(3);
    if (elapsed != nullptr)
        *elapsed = clock(now);
    if (total != nullptr)
        *total = clock(now + StatusWord(5));
}

// The first two arguments are ignored, and the seek goes by seconds alone: 1:02:03 is 3723.
// BackToNormal then ends a pause or a changed speed.
HRESULT XcardDvdEngine::PlayAtTime(int, int, int hours, int minutes, int seconds)
{
    std::lock_guard hold(lock_);
    const HRESULT hr = control_->Seek(hours * 3600 + minutes * 60 + seconds);
    BackToNormal();
    return hr;
}

// The chapter is the low byte of the control's answer, and 0 without a control.
int XcardDvdEngine::GetChapter()
{
    DWORD chapter = 0;
    Current(XcardDvdCurrentChapter, &chapter);
    return static_cast<int>(chapter & 0xFF);
}

int XcardDvdEngine::GetTitle()
{
    DWORD title = 0;
    Current(XcardDvdCurrentTitle, &title);
    return static_cast<int>(title & 0xFF);
}

void XcardDvdEngine::Seek(std::int64_t time)
{
    std::lock_guard hold(lock_);
    // Negative times go to the start and part seconds are dropped: 25,000,000 seeks to 2 s.
    control_->Seek(static_cast<LONG>(std::max<std::int64_t>(time, 0) / 10'000'000));
    BackToNormal();
}

// Writes the four-byte marker and then a block of fixed size. The control is asked before the
// first write, so if it fails the stream is left untouched.
void XcardDvdEngine::SaveState(IStream* stream)
{
    if (!control_ || stream == nullptr)
        return;
    std::vector<BYTE> state(XcardDvdStateSize, 0);
    if (FAILED(control_->SaveState(state.data())))
        return;
    const std::uint32_t marker = kXcardStateMarker;
    stream->Write(&marker, sizeof marker, nullptr);
    stream->Write(state.data(), static_cast<ULONG>(state.size()), nullptr);
}

void XcardDvdEngine::RestoreState(IStream* stream)
{
    if (!control_ || stream == nullptr)
        return;
    std::uint32_t marker = 0;
    ULONG read = 0;
    // Only a state that starts with this engine's marker is accepted. A refusal leaves the stream
    // past the bytes already read.
    if (FAILED(stream->Read(&marker, sizeof marker, &read)) || read != sizeof marker || marker != kXcardStateMarker)
        return;
    std::vector<BYTE> state(XcardDvdStateSize, 0);
    // A short state is not handed on.
    if (FAILED(stream->Read(state.data(), static_cast<ULONG>(state.size()), &read)) || read != state.size())
        return;
    control_->RestoreState(state.data());
}

HRESULT XcardDvdEngine::FrameStep()
{
    // Asked for on every call instead of being kept like the other interfaces, so Release has
    // nothing to drop for it.
    const ComPtr<IXcardFrameStep> step = QueryControl<IXcardFrameStep>(control_.Get());
    return step ? step->Step(1) : E_NOINTERFACE;
}

// Every domain other than the title domain counts as a menu.
BOOL XcardDvdEngine::IsInMenu()
{
    return (GetDomain() & 0xFF) != static_cast<int>(XcardDvdDomainTitle);
}

// The picture and output getters share this form: a null value pointer is allowed and gives just
// the result code, and on failure the caller's value is left alone.
HRESULT XcardDvdEngine::GetBrightness(int* value)
{
    DWORD read = 0;
    return picture_ ? ToInt(picture_->GetBrightness(&read), read, value) : E_NOINTERFACE;
}

HRESULT XcardDvdEngine::GetSaturation(int* value)
{
    DWORD read = 0;
    return picture_ ? ToInt(picture_->GetSaturation(&read), read, value) : E_NOINTERFACE;
}

HRESULT XcardDvdEngine::GetContrast(int* value)
{
    DWORD read = 0;
    return picture_ ? ToInt(picture_->GetContrast(&read), read, value) : E_NOINTERFACE;
}

HRESULT XcardDvdEngine::SetBrightness(int value)
{
    return picture_ ? picture_->SetBrightness(static_cast<DWORD>(value)) : E_NOINTERFACE;
}

HRESULT XcardDvdEngine::SetSaturation(int value)
{
    return picture_ ? picture_->SetSaturation(static_cast<DWORD>(value)) : E_NOINTERFACE;
}

HRESULT XcardDvdEngine::SetContrast(int value)
{
    return picture_ ? picture_->SetContrast(static_cast<DWORD>(value)) : E_NOINTERFACE;
}

HRESULT XcardDvdEngine::GetTvStandard(int* value)
{
    DWORD read = 0;
    return output_ ? ToInt(output_->GetFrequency(&read), read, value) : E_NOINTERFACE;
}

HRESULT XcardDvdEngine::GetOutputFlags(int* value)
{
    DWORD read = 0;
    return output_ ? ToInt(output_->GetOutputFlags(&read), read, value) : E_NOINTERFACE;
}

HRESULT XcardDvdEngine::SetOutputFlags(int value)
{
    return output_ ? output_->SetOutputFlags(static_cast<DWORD>(value)) : E_NOINTERFACE;
}

HRESULT XcardDvdEngine::GetOutputIndex(int* value)
{
    DWORD read = 0;
    return output_ ? ToInt(output_->GetHdtvMode(&read), read, value) : E_NOINTERFACE;
}

HRESULT XcardDvdEngine::SetOutputIndex(int value)
{
    return output_ ? output_->SetHdtvMode(static_cast<DWORD>(value)) : E_NOINTERFACE;
}

HRESULT XcardDvdEngine::GetAspectMode(int* value)
{
    DWORD read = 0;
    return aspect_ ? ToInt(aspect_->GetAudioMode(&read), read, value) : E_NOINTERFACE;
}

HRESULT XcardDvdEngine::SetAspectMode(int value)
{
    if (!aspect_)
        return E_NOINTERFACE;
    // 1 and 2 trade places on the way to the card, and any other value is sent as 0.
    return aspect_->SetAudioMode(value == 1 ? 2 : value == 2 ? 1 : 0);
}

BOOL XcardDvdEngine::GetAspectRatio(float* ratio)
{
    if (!control_)
        return FALSE;
    DWORD aspect = 0;
    control_->GetAspect(&aspect);
    // Only two ratios are known here: 16:9 for the wide value and 4:3 for anything else.
    if (ratio != nullptr)
        *ratio = aspect == XcardDvdAspectWide ? 1.7777778f : 1.3333334f;
    return TRUE;
}
