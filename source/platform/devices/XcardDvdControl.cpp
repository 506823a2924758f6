/*
 * Simulates DVD playback from a disc's structure and a clock. The position is an anchor, meaning a
 * position and the time at which it held, plus the time since then multiplied by the rate, so
 * elapsed time has to be folded into the anchor before the rate, pause state or domain changes.
 * Commands take lock_, pass through Enter for logging and checks, change the state and call
 * Changed, which wakes the reporting thread. InitWithPath has to succeed before playback commands
 * are accepted, and SetCallback starts the thread that delivers reports.
 */
#include "platform/devices/XcardDvdControl.h"

#include "platform/kernel/Clock.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// The longest gap between status reports while playing; a change of state sends one sooner.
constexpr std::uint64_t kStatusPeriodMs = 500;
// The saved state: a tag, then title, position in milliseconds, audio, subpicture and angle.
constexpr std::uint32_t kStateTag = 0x44564458;

// The log, the planned failures and the report counts belong to the process, not to one control
// object, so they have locks of their own. Methods take these while holding lock_, so code that
// holds one of them must not go on to take lock_.
std::mutex controlLogLock;
std::vector<std::string> controlLog;
std::map<std::string, int> failingOperations;
std::mutex reportLock;
std::condition_variable reported;
std::array<std::uint64_t, 4> reportCounts{};

// The %g format keeps log entries short: 2.0 becomes "2" and 0.125 stays "0.125", where
// std::to_string would pad with zeros.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

std::vector<std::string> XcardDvdControlLog()
{
    std::lock_guard hold(controlLogLock);
    return controlLog;
}

void ClearXcardDvdControlLog()
{
    std::lock_guard hold(controlLogLock);
    controlLog.clear();
}

// Sets how many of the next calls of this operation Enter fails, replacing any count still left.
// Zero or less cancels the plan. The name is the log entry's first word, such as "Seek".
void FailXcardDvdControlOperation(const std::string& operation, int times)
{
    std::lock_guard hold(controlLogLock);
    if (times > 0)
        failingOperations[operation] = times;
    else
        failingOperations.erase(operation);
}

// The counts only grow, so a caller that wants the next report reads the count first and then
// waits for one more. A kind outside the array makes at() throw std::out_of_range.
std::uint64_t XcardDvdControlReports(int kind)
{
    std::lock_guard hold(reportLock);
    return reportCounts.at(static_cast<std::size_t>(kind));
}

// Has no time limit: it returns only when the count has been reached.
void WaitForXcardDvdControlReports(int kind, std::uint64_t count)
{
    std::unique_lock hold(reportLock);
    reported.wait(hold, [&] { return reportCounts.at(static_cast<std::size_t>(kind)) >= count; });
}

// The reporting thread uses this object's members, so it must have finished before they are
// destroyed.
XcardDvdControl::~XcardDvdControl()
{
    std::unique_lock hold(lock_);
    StopReporting(hold);
}

// Logs the call, applies a planned failure and then checks that the player is in the state the
// call needs. The entry is written first, so refused calls appear in the log too. Any need other
// than Nothing reads the player's state, so the caller must hold lock_ for it.
HRESULT XcardDvdControl::Enter(const std::string& call, Need need)
{
    {
        std::lock_guard hold(controlLogLock);
        controlLog.push_back(call);
        // Arguments follow the first space, so "Seek 90" is looked up as "Seek"; without a space,
        // find returns npos and substr keeps the whole name.
        const std::string operation = call.substr(0, call.find(' '));
        if (const auto failing = failingOperations.find(operation); failing != failingOperations.end()) {
            // With a count of 2, this call and the next fail, and the entry is gone before the
            // third. A planned failure comes before the state check and does not depend on it.
            if (--failing->second <= 0)
                failingOperations.erase(failing);
            return E_FAIL;
        }
    }
    switch (need) {
    case Need::Nothing:
        return S_OK;
    case Need::Disc:
        return hasDisc_ ? S_OK : E_UNEXPECTED;
    case Need::Title:
        return hasDisc_ && playing_ && domain_ == XcardDvdDomainTitle ? S_OK : E_UNEXPECTED;
    case Need::Menu:
        return hasDisc_ && playing_ && domain_ != XcardDvdDomainTitle ? S_OK : E_UNEXPECTED;
    }
    return E_UNEXPECTED;
}

// Computes the position without changing anything. Time counts only while a title is playing
// unpaused; otherwise the anchor is the answer. The rate is in eighths of normal speed, so 3000 ms
// at rate 16 (double speed) adds 6000 ms, and at -16 takes 6000 ms away. The result is kept
// between 0 and the title's length.
std::int64_t XcardDvdControl::PositionMs() const
{
    if (!hasDisc_)
        return 0;
    std::int64_t position = anchorPositionMs_;
    if (playing_ && !paused_ && domain_ == XcardDvdDomainTitle) {
        const auto elapsed = static_cast<std::int64_t>(CurrentClock().Now() - anchorTime_);
        position += elapsed * rateEighths_ / 8;
    }
    return std::clamp<std::int64_t>(position, 0, Title().durationMs);
}

// Moves the anchor to the present, so that a following change of rate, pause or domain affects
// only the time after it. The caller must hold lock_.
void XcardDvdControl::Settle()
{
    const std::int64_t position = PositionMs();
    anchorPositionMs_ = position;
    anchorTime_ = CurrentClock().Now();
    // A scan that reached either end plays on normally from there.
    const bool atEnd = rateEighths_ < 0 ? position <= 0 : rateEighths_ != 8 && position >= Title().durationMs;
    // Normal speed never counts as a scan, so a title played at rate 8 just stays at its end. The
    // report owed for the return to normal is only counted here; Report sends it later.
    if (hasDisc_ && atEnd) {
        rateEighths_ = 8;
        ++backToNormalDue_;
        Changed();
    }
}

// Gives the clock time at which a scan reaches its end, or 0 when no scan is moving. Slow motion
// counts as a scan as well.
std::uint64_t XcardDvdControl::ScanEndTime() const
{
    if (!hasDisc_ || !playing_ || paused_ || domain_ != XcardDvdDomainTitle || rateEighths_ == 8 || rateEighths_ == 0)
        return 0;
    const std::int64_t distance = rateEighths_ > 0 ? Title().durationMs - anchorPositionMs_ : anchorPositionMs_;
    const std::int64_t speed = std::abs(rateEighths_);
    // Rounds up, so the thread does not wake a moment before the end. With 1001 ms left at rate 16
    // this gives (8008 + 15) / 16 = 501 ms; after 500 ms the scan would have covered only 1000.
    return anchorTime_ + static_cast<std::uint64_t>((std::max<std::int64_t>(distance, 0) * 8 + speed - 1) / speed);
}

// Returns the 1-based number of the last chapter that starts at or before the position. With
// starts 0, 60000 and 120000, position 60000 is already chapter 2. A position before the first
// start still gives 1.
int XcardDvdControl::ChapterAt(std::int64_t positionMs) const
{
    const std::vector<std::uint32_t>& starts = Title().chapterStarts;
    int chapter = 1;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] <= positionMs)
            chapter = static_cast<int>(i) + 1;
    }
    return chapter;
}

// Starts a title at a position, at normal speed, leaving any menu. It does not touch playing_ or
// paused_: callers that may start from a stop set playing_ themselves, and a jump made while
// paused stays paused at the new place. A scan cut short this way sends no back-to-normal report.
void XcardDvdControl::PlayFrom(int title, std::int64_t positionMs)
{
    title_ = title;
    domain_ = XcardDvdDomainTitle;
    rateEighths_ = 8;
    angle_ = std::min(angle_, Title().angles);
    // The stream chosen in another title may not exist here: index 3 becomes 1 in a title with two
    // streams, and 0 in one with none.
    audio_ = std::min<int>(audio_, std::max<int>(static_cast<int>(Title().audio.size()) - 1, 0));
    anchorPositionMs_ = std::clamp<std::int64_t>(positionMs, 0, Title().durationMs);
    anchorTime_ = CurrentClock().Now();
    Changed();
}

void XcardDvdControl::SetRate(int rateEighths)
{
    // The time up to now passed at the old rate. Without this, ten seconds at normal speed would
    // count as twenty once the rate became double.
    Settle();
    rateEighths_ = rateEighths;
    Changed();
}

// The caller must hold lock_. Several changes made before the thread wakes are covered by a single
// status report.
void XcardDvdControl::Changed()
{
    statusDirty_ = true;
    wake_.notify_all();
}

// Without a disc all values are zero. The last element is not used and stays zero.
std::array<std::uint32_t, 8> XcardDvdControl::Status() const
{
    std::array<std::uint32_t, 8> status{};
    if (!hasDisc_)
        return status;
    const std::int64_t position = PositionMs();
    status[0] = static_cast<std::uint32_t>(title_);
    status[1] = domain_;
    status[2] = static_cast<std::uint32_t>(ChapterAt(position));
    status[3] = static_cast<std::uint32_t>(position / 1000);
    // Backward rates are negative and travel as two's complement, so -16 arrives as 0xFFFFFFF0 and
    // the receiver has to convert it back to a signed number.
    status[4] = static_cast<std::uint32_t>(rateEighths_);
    // Whole seconds, so that elapsed and remaining add up to the title's length.
    status[5] = static_cast<std::uint32_t>(Title().durationMs / 1000 - position / 1000);
    // For a title of 90500 ms at 30700 ms, elapsed is 30 and remaining 90 - 30 = 60. Rounding down
    // the true remainder of 59800 ms would give 59 and lose a second.
    status[6] = paused_ ? 1 : 0;
    return status;
}

// The body of the reporting thread. Each pass sends at most one report and then looks at the state
// afresh; when nothing is due it sleeps until the next status, the end of a scan or a wake-up.
void XcardDvdControl::Report()
{
    // Clock jumps wake the thread, so a manual clock drives it as the real one does.
    const ClockWakerToken waker = AddClockWaker([this] {
        std::lock_guard wake(lock_);
        wake_.notify_all();
    });
    std::unique_lock hold(lock_);
    while (!stopping_) {
        // Settling first notices a scan that has reached its end. That also marks the status as
        // changed, so the status showing normal speed goes out before the back-to-normal report.
        if (hasDisc_ && playing_)
            Settle();
        const std::uint64_t now = CurrentClock().Now();
        int kind = -1;
        std::array<std::uint32_t, 8> data{};
        if (statusDirty_ || (playing_ && now >= nextStatusTime_)) {
            kind = XcardDvdReportStatus;
            data = Status();
            statusDirty_ = false;
            nextStatusTime_ = now + kStatusPeriodMs;
        } else if (extraDue_) {
            kind = XcardDvdReportExtra;
            data[0] = disc_.regionMask;
            data[1] = static_cast<std::uint32_t>(disc_.titles.size());
            extraDue_ = false;
        } else if (backToNormalDue_ > 0) {
            kind = XcardDvdReportBackToNormal;
            --backToNormalDue_;
        }
        if (kind >= 0) {
            // Taken while the lock is held, because the callback runs without it. Releasing lock_
            // lets the callback call this object's methods, which would otherwise block on the
            // mutex.
            const XcardDvdCallback callback = callback_;
            void* context = context_;
            hold.unlock();
            if (callback != nullptr)
                callback(kind, data.data(), context);
            {
                // Counted after the callback has returned, so whoever waits for the count knows
                // that the callback has finished with that report.
                std::lock_guard count(reportLock);
                ++reportCounts[static_cast<std::size_t>(kind)];
            }
            reported.notify_all();
            hold.lock();
            // The state may have changed while the lock was released, so everything is checked
            // again before sleeping.
            continue;
        }
        std::uint64_t due = playing_ ? nextStatusTime_ : 0;
        if (const std::uint64_t scanEnd = ScanEndTime(); scanEnd != 0)
            due = due == 0 ? scanEnd : std::min(due, scanEnd);
        // Here -1 means that nothing is scheduled, so the thread sleeps until it is notified. A
        // timeout of 0 means the time has already come, and the loop goes round without sleeping.
        const int timeout = due == 0 ? -1 : CurrentClock().PollTimeout(due);
        if (timeout < 0)
            wake_.wait(hold);
        else if (timeout > 0)
            wake_.wait_for(hold, std::chrono::milliseconds(timeout));
    }
    // The waker takes lock_ itself, so the lock is given up before the waker is removed.
    hold.unlock();
    RemoveClockWaker(waker);
}

// Ends the reporting thread and waits for it, with lock_ held on entry and on return. It must not
// run on the reporting thread, so a callback may not call SetCallback or ReleaseDisc: the thread
// would be joining itself.
void XcardDvdControl::StopReporting(std::unique_lock<std::mutex>& hold)
{
    if (!reporter_.joinable())
        return;
    stopping_ = true;
    wake_.notify_all();
    std::thread reporter = std::move(reporter_);
    // The thread needs lock_ to see stopping_ and leave its loop, so joining with the lock held
    // would never end.
    hold.unlock();
    reporter.join();
    hold.lock();
    stopping_ = false;
}

HRESULT XcardDvdControl::InitWithPath(const wchar_t* folder)
{
    std::lock_guard hold(lock_);
    const std::string path = folder != nullptr ? WideToUtf8(folder) : std::string();
    if (const HRESULT hr = Enter("InitWithPath " + path, Need::Nothing); FAILED(hr))
        return hr;
    // Read into a local first, so a folder that cannot be used leaves the current disc and its
    // state as they were.
    DvdDiscStructure disc;
    // A disc that excludes every region plays on no card.
    if (path.empty() || !ReadDvdDiscStructure(path, &disc) || disc.regionMask == 0xFF)
        return E_FAIL;
    disc_ = std::move(disc);
    hasDisc_ = true;
    // The new disc is loaded but stopped, at the start of title 1.
    playing_ = false;
    title_ = 1;
    audio_ = subpicture_ = 0;
    subpictureShown_ = false;
    angle_ = 1;
    paused_ = false;
    anchorPositionMs_ = 0;
    return S_OK;
}

HRESULT XcardDvdControl::ReleaseDisc()
{
    std::unique_lock hold(lock_);
    Enter("ReleaseDisc", Need::Nothing);
    // The thread reads disc_, so it ends before the disc is cleared. SetCallback has to be called
    // again before any further reports arrive.
    StopReporting(hold);
    hasDisc_ = false;
    playing_ = false;
    disc_ = {};
    return S_OK;
}

HRESULT XcardDvdControl::SetCallback(XcardDvdCallback callback, void* context)
{
    std::unique_lock hold(lock_);
    if (const HRESULT hr = Enter("SetCallback", Need::Nothing); FAILED(hr))
        return hr;
    // Once the old thread has been joined, the previous callback is no longer called and its
    // context is no longer used. A null callback only ends the reporting.
    StopReporting(hold);
    callback_ = callback;
    context_ = context;
    if (callback != nullptr)
        reporter_ = std::thread([this] { Report(); });
    return S_OK;
}

HRESULT XcardDvdControl::Play()
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("Play", Need::Disc); FAILED(hr))
        return hr;
    playing_ = true;
    PlayFrom(1, 0);
    // Asks for the extra report, which carries the region mask and the number of titles; it
    // follows the status report that PlayFrom has just requested.
    extraDue_ = true;
    return S_OK;
}

HRESULT XcardDvdControl::Stop()
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("Stop", Need::Disc); FAILED(hr))
        return hr;
    // Must come before playing_ is cleared, since time counts only while playing. The position is
    // thus kept, and Run goes on from there.
    Settle();
    playing_ = false;
    Changed();
    return S_OK;
}

HRESULT XcardDvdControl::PlayChapterInTitle(LONG title, LONG chapter)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr =
            Enter("PlayChapterInTitle " + std::to_string(title) + " " + std::to_string(chapter), Need::Disc);
        FAILED(hr))
        return hr;
    // Title and chapter are both checked before anything changes, so a refused call does not
    // disturb what is playing. Unlike PlayChapter, this also works from a stop or a menu.
    if (title < 1 || static_cast<std::size_t>(title) > disc_.titles.size())
        return E_INVALIDARG;
    const std::vector<std::uint32_t>& starts = disc_.titles[static_cast<std::size_t>(title - 1)].chapterStarts;
    if (chapter < 1 || static_cast<std::size_t>(chapter) > starts.size())
        return E_INVALIDARG;
    playing_ = true;
    PlayFrom(title, starts[static_cast<std::size_t>(chapter - 1)]);
    return S_OK;
}

HRESULT XcardDvdControl::Seek(LONG seconds)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("Seek " + std::to_string(seconds), Need::Title); FAILED(hr))
        return hr;
    // Widened to 64 bits before multiplying, as large second counts would overflow a 32-bit LONG.
    // In a title of 90500 ms, 90 is accepted and 91 refused.
    if (seconds < 0 || static_cast<std::int64_t>(seconds) * 1000 > Title().durationMs)
        return E_INVALIDARG;
    PlayFrom(title_, static_cast<std::int64_t>(seconds) * 1000);
    return S_OK;
}

HRESULT XcardDvdControl::PlayChapter(LONG chapter)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("PlayChapter " + std::to_string(chapter), Need::Title); FAILED(hr))
        return hr;
    const std::vector<std::uint32_t>& starts = Title().chapterStarts;
    if (chapter < 1 || static_cast<std::size_t>(chapter) > starts.size())
        return E_INVALIDARG;
    PlayFrom(title_, starts[static_cast<std::size_t>(chapter - 1)]);
    return S_OK;
}

HRESULT XcardDvdControl::PreviousChapter()
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("PreviousChapter", Need::Title); FAILED(hr))
        return hr;
    const int chapter = ChapterAt(PositionMs());
    // The chapter number is 1-based and the index 0-based, so the one before is at chapter - 2:
    // from chapter 3 this takes index 1, chapter 2. Chapter 1 starts again from its beginning.
    PlayFrom(title_, Title().chapterStarts[static_cast<std::size_t>(std::max(chapter - 2, 0))]);
    return S_OK;
}

HRESULT XcardDvdControl::NextChapter()
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("NextChapter", Need::Title); FAILED(hr))
        return hr;
    const auto chapter = static_cast<std::size_t>(ChapterAt(PositionMs()));
    // The current chapter's 1-based number is also the next one's 0-based index: in chapter 2,
    // index 2 is chapter 3. In the last chapter there is no such index and the call fails.
    if (chapter >= Title().chapterStarts.size())
        return E_FAIL;
    PlayFrom(title_, Title().chapterStarts[chapter]);
    return S_OK;
}

HRESULT XcardDvdControl::PlayForward(double rate)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("PlayForward " + Number(rate), Need::Title); FAILED(hr))
        return hr;
    // Speeds from an eighth to eight times normal are accepted, in powers of two. Rounding absorbs
    // small inaccuracies, so 0.12 becomes 1 eighth, while 1.5 becomes 12 and is refused.
    const auto eighths = static_cast<int>(std::lround(rate * 8));
    if (eighths != 1 && eighths != 2 && eighths != 4 && eighths != 8 && eighths != 16 && eighths != 32 && eighths != 64)
        return E_INVALIDARG;
    SetRate(eighths);
    return S_OK;
}

HRESULT XcardDvdControl::PlayBackward(double rate)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("PlayBackward " + Number(rate), Need::Title); FAILED(hr))
        return hr;
    const auto eighths = static_cast<int>(std::lround(rate * 8));
    // Backward there is no slow motion: the lowest speed is 8 eighths, normal speed in reverse.
    if (eighths != 8 && eighths != 16 && eighths != 32 && eighths != 64)
        return E_INVALIDARG;
    SetRate(-eighths);
    return S_OK;
}

HRESULT XcardDvdControl::ShowMenu(LONG kind)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("ShowMenu " + std::to_string(kind), Need::Disc); FAILED(hr))
        return hr;
    if (kind != XcardDvdRootMenu && kind != XcardDvdTitleMenu)
        return E_INVALIDARG;
    // Stores the title's position before the domain changes, so that ResumeFromMenu can return to
    // it. The menu opens with the current title's button selected.
    Settle();
    playing_ = true;
    domain_ = kind == XcardDvdRootMenu ? XcardDvdDomainRootMenu : XcardDvdDomainTitleMenu;
    button_ = title_;
    Changed();
    return S_OK;
}

HRESULT XcardDvdControl::ResumeFromMenu()
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("ResumeFromMenu", Need::Menu); FAILED(hr))
        return hr;
    domain_ = XcardDvdDomainTitle;
    // Restarts the count from now; otherwise the time spent in the menu could be added to the
    // title's position.
    anchorTime_ = CurrentClock().Now();
    Changed();
    return S_OK;
}

// The selection stops at the first and last title instead of wrapping round. No report is
// requested, as the status does not contain the button.
HRESULT XcardDvdControl::MoveButton(const char* name, int step)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter(name, Need::Menu); FAILED(hr))
        return hr;
    // The menus' buttons are the disc's titles, in a row.
    button_ = std::clamp(button_ + step, 1, static_cast<int>(disc_.titles.size()));
    return S_OK;
}

HRESULT XcardDvdControl::MenuActivate()
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("MenuActivate", Need::Menu); FAILED(hr))
        return hr;
    // Button numbers are title numbers, so the selected button is passed on directly as the title.
    PlayFrom(button_, 0);
    return S_OK;
}

HRESULT XcardDvdControl::Pause()
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("Pause", Need::Disc); FAILED(hr))
        return hr;
    Settle();
    paused_ = true;
    Changed();
    return S_OK;
}

HRESULT XcardDvdControl::Run()
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("Run", Need::Disc); FAILED(hr))
        return hr;
    // While paused or stopped this leaves the position alone and brings the anchor's time up to
    // now, so the pause itself is not counted as playback.
    Settle();
    paused_ = false;
    playing_ = true;
    Changed();
    return S_OK;
}

HRESULT XcardDvdControl::SetMenuLanguage(WORD language)
{
    std::lock_guard hold(lock_);
    return Enter("SetMenuLanguage " + std::to_string(language), Need::Nothing);
}

HRESULT XcardDvdControl::SetAudioLanguage(WORD language)
{
    std::lock_guard hold(lock_);
    return Enter("SetAudioLanguage " + std::to_string(language), Need::Nothing);
}

HRESULT XcardDvdControl::SelectAudioStream(LONG index)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("SelectAudioStream " + std::to_string(index), Need::Disc); FAILED(hr))
        return hr;
    // Audio streams are numbered from 0 and checked against the current title; without audio
    // streams, no index is accepted. Angles, in contrast, count from 1.
    if (index < 0 || static_cast<std::size_t>(index) >= Title().audio.size())
        return E_INVALIDARG;
    audio_ = static_cast<int>(index);
    Changed();
    return S_OK;
}

HRESULT XcardDvdControl::SelectSubpicture(LONG index, BOOL show)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr =
            Enter("SelectSubpicture " + std::to_string(index) + " " + std::to_string(show ? 1 : 0), Need::Disc);
        FAILED(hr))
        return hr;
    // Without subpicture streams only the display of the first can be switched.
    if (index < 0 || index >= 32 || (static_cast<std::size_t>(index) >= Title().subpictures.size() && index != 0))
        return E_INVALIDARG;
    subpicture_ = static_cast<int>(index);
    subpictureShown_ = show != FALSE;
    Changed();
    return S_OK;
}

HRESULT XcardDvdControl::SelectAngle(LONG angle)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("SelectAngle " + std::to_string(angle), Need::Disc); FAILED(hr))
        return hr;
    if (angle < 1 || angle > Title().angles)
        return E_INVALIDARG;
    angle_ = static_cast<int>(angle);
    Changed();
    return S_OK;
}

HRESULT XcardDvdControl::GetTitleCount(BYTE* count)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("GetTitleCount", Need::Disc); FAILED(hr))
        return hr;
    if (count == nullptr)
        return E_POINTER;
    *count = static_cast<BYTE>(disc_.titles.size());
    return S_OK;
}

HRESULT XcardDvdControl::GetChapterCount(LONG title, WORD* count)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("GetChapterCount " + std::to_string(title), Need::Disc); FAILED(hr))
        return hr;
    if (count == nullptr)
        return E_POINTER;
    if (title < 1 || static_cast<std::size_t>(title) > disc_.titles.size())
        return E_INVALIDARG;
    *count = static_cast<WORD>(disc_.titles[static_cast<std::size_t>(title - 1)].chapterStarts.size());
    return S_OK;
}

HRESULT XcardDvdControl::GetAngleCount(LONG title, BYTE* count)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("GetAngleCount " + std::to_string(title), Need::Disc); FAILED(hr))
        return hr;
    if (count == nullptr)
        return E_POINTER;
    if (title < 1 || static_cast<std::size_t>(title) > disc_.titles.size())
        return E_INVALIDARG;
    *count = static_cast<BYTE>(disc_.titles[static_cast<std::size_t>(title - 1)].angles);
    return S_OK;
}

HRESULT XcardDvdControl::GetAudioCount(BYTE* count)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("GetAudioCount", Need::Disc); FAILED(hr))
        return hr;
    if (count == nullptr)
        return E_POINTER;
    *count = static_cast<BYTE>(Title().audio.size());
    return S_OK;
}

HRESULT XcardDvdControl::GetAudioAttributes(LONG index, BYTE* mode, BYTE* quantization, BYTE* channelsMinusOne,
                                            WORD* language, BYTE* languageExtension, BYTE* format, BYTE* sampleRate)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("GetAudioAttributes " + std::to_string(index), Need::Disc); FAILED(hr))
        return hr;
    if (index < 0 || static_cast<std::size_t>(index) >= Title().audio.size())
        return E_INVALIDARG;
    const DvdAudioAttributes& audio = Title().audio[static_cast<std::size_t>(index)];
    // These four attributes are answered with zero. Any of the output pointers may be null when
    // the caller does not want that value.
    for (BYTE* unused : {mode, quantization, languageExtension, sampleRate}) {
        if (unused != nullptr)
            *unused = 0;
    }
    if (channelsMinusOne != nullptr)
        *channelsMinusOne = audio.channelsMinusOne;
    if (language != nullptr)
        *language = audio.language;
    if (format != nullptr)
        *format = audio.format;
    return S_OK;
}

HRESULT XcardDvdControl::GetSubpictureCount(BYTE* count)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("GetSubpictureCount", Need::Disc); FAILED(hr))
        return hr;
    if (count == nullptr)
        return E_POINTER;
    *count = static_cast<BYTE>(Title().subpictures.size());
    return S_OK;
}

HRESULT XcardDvdControl::GetSubpictureAttributes(LONG index, WORD* language, BYTE* extension)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("GetSubpictureAttributes " + std::to_string(index), Need::Disc); FAILED(hr))
        return hr;
    if (index < 0 || static_cast<std::size_t>(index) >= Title().subpictures.size())
        return E_INVALIDARG;
    if (language != nullptr)
        *language = Title().subpictures[static_cast<std::size_t>(index)].language;
    if (extension != nullptr)
        *extension = Title().subpictures[static_cast<std::size_t>(index)].extension;
    return S_OK;
}

HRESULT XcardDvdControl::SaveState(BYTE* state)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("SaveState", Need::Disc); FAILED(hr))
        return hr;
    if (state == nullptr)
        return E_POINTER;
    // The caller's buffer must hold six 32-bit values, 24 bytes. The subpicture shares its value
    // with the display flag: stream 3, shown, is saved as 0x43. Rate and pause are not saved.
    const std::uint32_t values[] = {kStateTag,
                                    static_cast<std::uint32_t>(title_),
                                    static_cast<std::uint32_t>(PositionMs()),
                                    static_cast<std::uint32_t>(audio_),
                                    static_cast<std::uint32_t>(subpicture_ | (subpictureShown_ ? 0x40 : 0)),
                                    static_cast<std::uint32_t>(angle_)};
    std::memcpy(state, values, sizeof values);
    return S_OK;
}

HRESULT XcardDvdControl::RestoreState(const BYTE* state)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("RestoreState", Need::Disc); FAILED(hr))
        return hr;
    if (state == nullptr)
        return E_POINTER;
    std::uint32_t values[6] = {};
    std::memcpy(values, state, sizeof values);
    // A state of another disc or of nothing is refused, never half applied.
    if (values[0] != kStateTag || values[1] < 1 || values[1] > disc_.titles.size())
        return E_INVALIDARG;
    const DvdTitleStructure& title = disc_.titles[values[1] - 1];
    // A title without audio still accepts stream 0, because that is what SaveState stores for it.
    if (values[2] > title.durationMs || values[3] >= std::max<std::size_t>(title.audio.size(), 1)
        || (values[4] & 0x3F) >= 32 || values[5] < 1 || static_cast<int>(values[5]) > title.angles)
        return E_INVALIDARG;
    playing_ = true;
    PlayFrom(static_cast<int>(values[1]), values[2]);
    // Set after PlayFrom, which only trims the earlier choices to fit the new title. The thread
    // cannot report a half-restored state, because lock_ is held until the end.
    audio_ = static_cast<int>(values[3]);
    subpicture_ = static_cast<int>(values[4] & 0x3F);
    subpictureShown_ = (values[4] & 0x40) != 0;
    angle_ = static_cast<int>(values[5]);
    return S_OK;
}

HRESULT XcardDvdControl::SetPreferredVideoMode(LONG mode)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("SetPreferredVideoMode " + std::to_string(mode), Need::Nothing); FAILED(hr))
        return hr;
    if (mode != 2 && mode != 3)
        return E_INVALIDARG;
    videoMode_ = mode;
    return S_OK;
}

HRESULT XcardDvdControl::GetVideoModes(DWORD* modes)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("GetVideoModes", Need::Nothing); FAILED(hr))
        return hr;
    if (modes == nullptr)
        return E_POINTER;
    // 4:3, letterboxed, pan and scan and 16:9 are all offered.
    const DWORD offered[4] = {1, 1, 1, 1};
    // Writes four DWORDs, so the pointer must lead to an array of that size and not to a single
    // value.
    std::memcpy(modes, offered, sizeof offered);
    return S_OK;
}

HRESULT XcardDvdControl::GetAspect(DWORD* aspect)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("GetAspect", Need::Disc); FAILED(hr))
        return hr;
    if (aspect == nullptr)
        return E_POINTER;
    *aspect = Title().wide ? XcardDvdAspectWide : 0;
    return S_OK;
}

HRESULT XcardDvdControl::GetCurrent(LONG kind, DWORD* value)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("GetCurrent " + std::to_string(kind), Need::Disc); FAILED(hr))
        return hr;
    if (value == nullptr)
        return E_POINTER;
    // An unknown kind is refused without writing to the value. The chapter is worked out from the
    // position at the moment of the call, whereas the other values are the stored choices.
    switch (kind) {
    case XcardDvdCurrentAudio:
        *value = static_cast<DWORD>(audio_);
        return S_OK;
    case XcardDvdCurrentSubpicture:
        *value = static_cast<DWORD>(subpicture_) | (subpictureShown_ ? XcardDvdSubpictureShown : 0);
        return S_OK;
    case XcardDvdCurrentAngle:
        *value = static_cast<DWORD>(angle_);
        return S_OK;
    case XcardDvdCurrentTitle:
        *value = static_cast<DWORD>(title_);
        return S_OK;
    case XcardDvdCurrentChapter:
        *value = static_cast<DWORD>(ChapterAt(PositionMs()));
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

HRESULT XcardDvdControl::Step(DWORD frames)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("Step " + std::to_string(frames), Need::Title); FAILED(hr))
        return hr;
    Settle();
    const int rate = Title().frameRateBits == 3 ? 30 : 25;
    paused_ = true;
    // Steps from the position just settled and leaves playback paused there. At 25 frames a second
    // 10 frames add 400 ms; at 30, one frame adds 33 ms. The title's end is the limit.
    anchorPositionMs_ = std::min<std::int64_t>(anchorPositionMs_ + frames * 1000 / rate, Title().durationMs);
    Changed();
    return S_OK;
}

HRESULT XcardDvdControl::SetBrightness(DWORD value)
{
    // This and the other picture, output and audio controls run without lock_: with Need::Nothing,
    // Enter touches only the process-wide log and failure table, and controls_ has its own lock.
    // The call is therefore logged twice, here in decimal and in the log of controls_ in
    // hexadecimal.
    Enter("SetBrightness " + std::to_string(value), Need::Nothing);
    return controls_.SetBrightness(value);
}

HRESULT XcardDvdControl::SetSaturation(DWORD value)
{
    Enter("SetSaturation " + std::to_string(value), Need::Nothing);
    return controls_.SetSaturation(value);
}

HRESULT XcardDvdControl::SetContrast(DWORD value)
{
    Enter("SetContrast " + std::to_string(value), Need::Nothing);
    return controls_.SetContrast(value);
}

HRESULT XcardDvdControl::GetBrightness(DWORD* value)
{
    Enter("GetBrightness", Need::Nothing);
    return controls_.GetBrightness(value);
}

HRESULT XcardDvdControl::GetSaturation(DWORD* value)
{
    Enter("GetSaturation", Need::Nothing);
    return controls_.GetSaturation(value);
}

HRESULT XcardDvdControl::GetContrast(DWORD* value)
{
    Enter("GetContrast", Need::Nothing);
    return controls_.GetContrast(value);
}

HRESULT XcardDvdControl::GetFrequency(DWORD* frequency)
{
    Enter("GetFrequency", Need::Nothing);
    return controls_.GetFrequency(frequency);
}

HRESULT XcardDvdControl::GetOutputFlags(DWORD* flags)
{
    Enter("GetOutputFlags", Need::Nothing);
    return controls_.GetOutputFlags(flags);
}

HRESULT XcardDvdControl::SetOutputFlags(DWORD flags)
{
    Enter("SetOutputFlags " + std::to_string(flags), Need::Nothing);
    return controls_.SetOutputFlags(flags);
}

HRESULT XcardDvdControl::GetHdtvMode(DWORD* index)
{
    Enter("GetHdtvMode", Need::Nothing);
    return controls_.GetHdtvMode(index);
}

HRESULT XcardDvdControl::SetHdtvMode(DWORD index)
{
    Enter("SetHdtvMode " + std::to_string(index), Need::Nothing);
    return controls_.SetHdtvMode(index);
}

HRESULT XcardDvdControl::SetAudioMode(DWORD mode)
{
    Enter("SetAudioMode " + std::to_string(mode), Need::Nothing);
    return controls_.SetAudioMode(mode);
}

HRESULT XcardDvdControl::SetAudioChannel(DWORD channel)
{
    Enter("SetAudioChannel " + std::to_string(channel), Need::Nothing);
    return controls_.SetAudioChannel(channel);
}

HRESULT XcardDvdControl::GetAudioMode(DWORD* mode)
{
    Enter("GetAudioMode", Need::Nothing);
    return controls_.GetAudioMode(mode);
}

HRESULT XcardDvdControl::put_Volume(LONG volume)
{
    std::lock_guard hold(lock_);
    if (const HRESULT hr = Enter("put_Volume " + std::to_string(volume), Need::Nothing); FAILED(hr))
        return hr;
    // The scale is DirectShow's, in hundredths of a decibel: 0 is full volume and -10000 is
    // silence. A value outside it leaves the volume unchanged.
    if (volume < -10000 || volume > 0)
        return E_INVALIDARG;
    volume_ = volume;
    return S_OK;
}

// Does not go through Enter, so it leaves no log entry and cannot be made to fail by a planned
// failure.
HRESULT XcardDvdControl::get_Volume(LONG* volume)
{
    std::lock_guard hold(lock_);
    if (volume == nullptr)
        return E_POINTER;
    *volume = volume_;
    return S_OK;
}

// A count of zero tells IDispatch callers that no type information is available.
HRESULT XcardDvdControl::GetTypeInfoCount(UINT* count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 0;
    return S_OK;
}
