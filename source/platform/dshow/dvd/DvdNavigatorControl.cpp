// The navigator's commands (IDvdControl2).
#include "platform/dshow/dvd/DvdLibraries.h"
#include "platform/dshow/dvd/DvdNavigator.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/dvd/DvdPacks.h"
#include "platform/dshow/dvd/DvdTimeCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace dvd {

using namespace dvdlib;

namespace {

HRESULT ResultOf(dvdnav_status_t status)
{
    return status == DVDNAV_STATUS_OK ? S_OK : E_FAIL;
}

void ClearCommand(IDvdCmd** command)
{
    if (command)
        *command = nullptr;
}

} // namespace

bool DvdNavigator::TimeIsInChapter(int title, int chapter, std::int64_t time)
{
    uint64_t* ends = nullptr;
    uint64_t duration = 0;
    const uint32_t chapters = dvdnav_describe_title_chapters(nav_, title, &ends, &duration);
    bool inside = false;
    if (ends && chapter >= 1 && static_cast<uint32_t>(chapter) <= chapters) {
        const std::int64_t start = chapter > 1 ? static_cast<std::int64_t>(ends[chapter - 2]) : 0;
        inside = time > start && time < static_cast<std::int64_t>(ends[chapter - 1]);
    }
    std::free(ends);
    return inside;
}

void DvdNavigator::RestartMachine()
{
    // Reading on starts the machine again, at the disc's first play; the block read is
    // only the announcement of where that leads.
    std::vector<std::uint8_t> block(kDvdBlockBytes);
    int event = 0;
    int length = 0;
    dvdnav_get_next_block(nav_, block.data(), &event, &length);
}

void DvdNavigator::FlushPins(bool begin)
{
    for (PinIndex index : {kVideoPin, kAudioPin, kSubpicturePin}) {
        DvdOutputPin& pin = *pins_[index];
        if (!pin.IsConnected())
            continue;
        if (begin) {
            queues_[index]->BeginFlush();
            pin.DeliverBeginFlush();
        } else {
            queues_[index]->EndFlush([&pin] {
                pin.DeliverEndFlush();
                pin.DeliverNewSegment(0, INT64_MAX, 1.0);
            });
        }
    }
}

template <class Command>
HRESULT DvdNavigator::RunCommand(DWORD flags, Command command)
{
    // Only a move flushes: the reader is ahead of the pictures shown, and a flush in
    // place would skip what it read. After the disc's end the pins ended their streams:
    // only a flush opens them again.
    const bool flush = (flags & kMovesFlag) && ((flags & DVD_CMD_FLAG_Flush) || stopped_.load()) && !IsStopped();
    if (flush)
        FlushPins(true);
    std::unique_lock deliveries(deliverLock_, std::defer_lock);
    if (flush)
        deliveries.lock();
    HRESULT hr = E_UNEXPECTED;
    Presented moved;
    {
        std::lock_guard lock(navLock_);
        if (nav_ && !failed_) {
            // A move starts the disc again after its end, which the reader may have met
            // while the viewer still watches the last chapter (the reader finds the end
            // again when the move fails).
            if (flags & kMovesFlag) {
                if (stopped_)
                    RestartMachine();
                stopped_ = false;
            }
            hr = command();
            if (SUCCEEDED(hr)) {
                commandArrived_ = true;
                if (flags & kMovesFlag) {
                    moved = PresentMovedPlace();
                    RestartBackwardScan();
                    if (inStill_) {
                        inStill_ = false;
                        NotifyEvent(EC_DVD_STILL_OFF, 0, 0);
                    }
                }
                if (flush) {
                    ++generation_;
                    RestartStreams();
                    restartTime_ = StreamTimeNow();
                }
            }
        }
    }
    wake_.notify_all();
    if (flush)
        FlushPins(false);
    // Once the pins' threads have let go of what they delivered before the move.
    if (SUCCEEDED(hr) && (flags & kMovesFlag)) {
        std::lock_guard lock(presentedLock_);
        presented_ = moved;
    }
    return hr;
}

HRESULT DvdNavigator::PlayTitle(ULONG title, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    return RunCommand(flags | kMovesFlag,
                      [&] { return ResultOf(dvdnav_title_play(nav_, static_cast<int32_t>(title))); });
}

HRESULT DvdNavigator::PlayChapterInTitle(ULONG title, ULONG chapter, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    return RunCommand(flags | kMovesFlag, [&] {
        return ResultOf(dvdnav_part_play(nav_, static_cast<int32_t>(title), static_cast<int32_t>(chapter)));
    });
}

HRESULT DvdNavigator::SearchTime(std::int64_t ticks)
{
    const HRESULT hr = ResultOf(dvdnav_time_search(nav_, static_cast<uint64_t>(ticks)));
    if (SUCCEEDED(hr))
        searchedTime_ = ticks;
    return hr;
}

HRESULT DvdNavigator::SearchTitleTime(int title, std::int64_t ticks)
{
    if (CurrentTitle() != title || Domain() != ::DVD_DOMAIN_Title) {
        const HRESULT hr = ResultOf(dvdnav_title_play(nav_, title));
        if (FAILED(hr) || ticks == 0)
            return hr;
    }
    return SearchTime(ticks);
}

HRESULT DvdNavigator::PlayAtTimeInTitle(ULONG title, DVD_HMSF_TIMECODE* time, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    if (!time)
        return E_POINTER;
    const std::int64_t ticks = TicksOfHmsf(*time, FramesPerSecond());
    return RunCommand(flags | kMovesFlag, [&] { return SearchTitleTime(static_cast<int>(title), ticks); });
}

HRESULT DvdNavigator::PlayAtTime(DVD_HMSF_TIMECODE* time, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    if (!time)
        return E_POINTER;
    const std::int64_t ticks = TicksOfHmsf(*time, FramesPerSecond());
    return RunCommand(flags | kMovesFlag, [&] { return SearchTime(ticks); });
}

HRESULT DvdNavigator::PlayChapter(ULONG chapter, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    return RunCommand(flags | kMovesFlag, [&] {
        if (Domain() != ::DVD_DOMAIN_Title)
            return E_FAIL;
        return ResultOf(dvdnav_part_play(nav_, CurrentTitle(), static_cast<int32_t>(chapter)));
    });
}

HRESULT DvdNavigator::PlayPrevChapter(DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    const Presented shown = PresentedPlace();
    return RunCommand(flags | kMovesFlag, [&] {
        if (!shown.valid)
            return ResultOf(dvdnav_prev_pg_search(nav_));
        return ResultOf(dvdnav_part_play(nav_, shown.title, std::max(shown.chapter - 1, 1)));
    });
}

HRESULT DvdNavigator::PlayNextChapter(DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    const Presented shown = PresentedPlace();
    return RunCommand(flags | kMovesFlag, [&] {
        if (!shown.valid)
            return ResultOf(dvdnav_next_pg_search(nav_));
        int32_t parts = 0;
        if (dvdnav_get_number_of_parts(nav_, shown.title, &parts) != DVDNAV_STATUS_OK || shown.chapter >= parts)
            return E_FAIL;
        return ResultOf(dvdnav_part_play(nav_, shown.title, shown.chapter + 1));
    });
}

HRESULT DvdNavigator::PlayForwards(double speed, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    if (!(speed > 0) || !std::isfinite(speed))
        return E_INVALIDARG;
    // Out of backward play the reader is behind the picture shown: forward play goes
    // on from the start of its unit, and what was read back is dropped.
    bool backward = false;
    {
        std::lock_guard lock(navLock_);
        backward = rate_ < 0;
    }
    const Presented shown = PresentedPlace();
    return RunCommand(flags | (backward ? DVD_CMD_FLAG_Flush | kMovesFlag : 0), [&] {
        if (backward && shown.valid) {
            const HRESULT hr = SearchTitleTime(shown.title, shown.titleTime);
            if (FAILED(hr))
                return hr;
        }
        ChangeRate(speed);
        NotifyEvent(EC_DVD_PLAYBACK_RATE_CHANGE, static_cast<LONG_PTR>(std::lround(speed * 10000)), 0);
        return S_OK;
    });
}

HRESULT DvdNavigator::PlayBackwards(double speed, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    if (!(speed > 0) || !std::isfinite(speed))
        return E_INVALIDARG;
    // Only a title plays backwards. Checked before the command: a move after the disc's
    // end would start the disc again.
    {
        std::lock_guard lock(navLock_);
        if (!nav_ || failed_ || stopped_ || Domain() != ::DVD_DOMAIN_Title)
            return E_FAIL;
    }
    // Backward play starts at the unit of the picture shown; the reader, ahead of it,
    // is dropped.
    const Presented shown = PresentedPlace();
    return RunCommand(flags | DVD_CMD_FLAG_Flush | kMovesFlag, [&] {
        if (Domain() != ::DVD_DOMAIN_Title)
            return E_FAIL;
        if (shown.valid) {
            const HRESULT hr = SearchTitleTime(shown.title, shown.titleTime);
            if (FAILED(hr))
                return hr;
        }
        ChangeRate(-speed);
        NotifyEvent(EC_DVD_PLAYBACK_RATE_CHANGE, static_cast<LONG_PTR>(std::lround(-speed * 10000)), 0);
        return S_OK;
    });
}

HRESULT DvdNavigator::ShowMenu(DVD_MENU_ID menu, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    if (menu < ::DVD_MENU_Title || menu > ::DVD_MENU_Chapter)
        return E_INVALIDARG;
    return RunCommand(flags | kMovesFlag,
                      [&] { return ResultOf(dvdnav_menu_call(nav_, static_cast<dvdlib::DVDMenuID_t>(menu))); });
}

HRESULT DvdNavigator::Resume(DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    return RunCommand(flags | kMovesFlag, [&] {
        if (Domain() == ::DVD_DOMAIN_Title)
            return E_FAIL;
        return ResultOf(dvdnav_menu_call(nav_, dvdlib::DVD_MENU_Escape));
    });
}

HRESULT DvdNavigator::SelectRelativeButton(DVD_RELATIVE_BUTTON button)
{
    return RunCommand(0, [&] {
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        if (!pci)
            return E_FAIL;
        switch (button) {
        case DVD_Relative_Upper:
            return ResultOf(dvdnav_upper_button_select(nav_, pci));
        case DVD_Relative_Lower:
            return ResultOf(dvdnav_lower_button_select(nav_, pci));
        case DVD_Relative_Left:
            return ResultOf(dvdnav_left_button_select(nav_, pci));
        case DVD_Relative_Right:
            return ResultOf(dvdnav_right_button_select(nav_, pci));
        }
        return E_INVALIDARG;
    });
}

HRESULT DvdNavigator::ActivateButton()
{
    return RunCommand(DVD_CMD_FLAG_Flush | kMovesFlag, [&] {
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        return pci ? ResultOf(dvdnav_button_activate(nav_, pci)) : E_FAIL;
    });
}

HRESULT DvdNavigator::SelectButton(ULONG button)
{
    return RunCommand(0, [&] {
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        return pci ? ResultOf(dvdnav_button_select(nav_, pci, static_cast<int32_t>(button))) : E_FAIL;
    });
}

HRESULT DvdNavigator::SelectAtPosition(POINT point)
{
    return RunCommand(0, [&] {
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        return pci ? ResultOf(dvdnav_mouse_select(nav_, pci, point.x, point.y)) : E_FAIL;
    });
}

HRESULT DvdNavigator::ActivateAtPosition(POINT point)
{
    return RunCommand(DVD_CMD_FLAG_Flush | kMovesFlag, [&] {
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        return pci ? ResultOf(dvdnav_mouse_activate(nav_, pci, point.x, point.y)) : E_FAIL;
    });
}

HRESULT DvdNavigator::SelectAudioStream(ULONG stream, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    return RunCommand(flags, [&] {
        if (stream >= static_cast<ULONG>(LogicalAudioCount()))
            return E_INVALIDARG;
        audioChoice_ = static_cast<int>(stream);
        if (audioFramer_)
            audioFramer_->Reset();
        return S_OK;
    });
}

HRESULT DvdNavigator::SelectSubpictureStream(ULONG stream, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    return RunCommand(flags, [&] {
        if (stream >= static_cast<ULONG>(LogicalSubpictureCount()))
            return E_INVALIDARG;
        subpictureChoice_ = static_cast<int>(stream);
        subpictureFramer_->Reset();
        return S_OK;
    });
}

HRESULT DvdNavigator::SetSubpictureState(BOOL show, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    return RunCommand(flags, [&] {
        subpictureShown_ = show ? 1 : 0;
        return S_OK;
    });
}

HRESULT DvdNavigator::SelectAngle(ULONG angle, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    return RunCommand(flags, [&] { return ResultOf(dvdnav_angle_change(nav_, static_cast<int32_t>(angle))); });
}

HRESULT DvdNavigator::SetState(IDvdState* state, DWORD flags, IDvdCmd** command)
{
    ClearCommand(command);
    auto* saved = dynamic_cast<DvdPlaceState*>(state);
    if (!saved)
        return E_INVALIDARG;
    const DvdPlace place = saved->Place();
    return RunCommand(flags | kMovesFlag, [&] {
        if (place.discId != facts_.discId || place.title == 0)
            return E_INVALIDARG;
        HRESULT hr = ResultOf(dvdnav_part_play(nav_, static_cast<int32_t>(place.title),
                                               static_cast<int32_t>(std::max(place.chapter, 1u))));
        if (FAILED(hr))
            return hr;
        audioChoice_ = place.audio;
        subpictureChoice_ = place.subpicture;
        subpictureShown_ = place.subpictureShown;
        // The time goes back only inside the saved chapter: the disc's clock lags behind
        // a jump for a moment, and the chapter is what the place is sure of.
        if (place.time > 0
            && TimeIsInChapter(static_cast<int>(place.title), static_cast<int>(place.chapter), place.time))
            dvdnav_time_search(nav_, static_cast<uint64_t>(place.time));
        if (place.angle > 1)
            dvdnav_angle_change(nav_, static_cast<int32_t>(place.angle));
        return S_OK;
    });
}

} // namespace dvd
