// The navigator's reader thread: blocks from libdvdnav into units on the pins.
#include "platform/dshow/dvd/DvdLibraries.h"
#include "platform/dshow/dvd/DvdNavigator.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/dvd/DvdMediaTypes.h"
#include "platform/dshow/dvd/DvdPacks.h"
#include "platform/dshow/dvd/DvdSubpictureSamples.h"

#include "platform/text/Utf.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace dvd {

using namespace dvdlib;

namespace {

// Units after a restart are due this long after the stream time the restart found.
constexpr REFERENCE_TIME kRestartLead = 2000000;
// libdvdnav's still length that lasts until the viewer acts.
constexpr int kEndlessStill = 0xFF;

} // namespace

// MPEG video's sequence end code. EnterStill sends it behind the drained picture to tell the
// decoder that the sequence is complete.
std::vector<std::uint8_t> DvdNavigator::SequenceEnd()
{
    return {0x00, 0x00, 0x01, 0xB7};
}

// Ends the old reader first, then resets the shared state under navLock_ before a new thread can
// see it. With no nav_ it returns with the reader stopped and the queues not started.
void DvdNavigator::StartReader()
{
    StopReader();
    {
        std::lock_guard lock(navLock_);
        if (!nav_)
            return;
        stopReading_ = false;
        RestartStreams();
        // The first navigation pack takes restartTime_ as its base, so the units of a fresh start
        // are timed from 0.
        restartTime_ = 0;
        lastDelivered_ = 0;
        // A refused region does not keep the thread from starting: failed_ makes ReadBlock return
        // false, and the loop sleeps until it is woken.
        if (!failed_ && !RegionPlays(facts_.excludedRegions, DvdRegionSetting()))
            Halt(DVD_ERROR_IncompatibleSystemAndDecoderRegions);
    }
    // The queues run before the thread that pushes into them.
    for (const auto& queue : queues_)
        queue->Start();
    reader_ = std::thread([this] { ReadLoop(); });
}

// The flag is set under navLock_, so a reader that has just tested its wait condition cannot miss
// the wake-up. Call this without holding navLock_: the reader needs that lock to see the flag and
// end, and join waits for it.
void DvdNavigator::StopReader()
{
    {
        std::lock_guard lock(navLock_);
        stopReading_ = true;
    }
    wake_.notify_all();
    // The queues first: the reader may wait for room in one.
    for (const auto& queue : queues_)
        queue->Stop();
    if (reader_.joinable())
        reader_.join();
}

// Leaves the thread alive but idle: ReadBlock returns false while failed_ is set.
void DvdNavigator::Halt(LONG error)
{
    failed_ = true;
    NotifyEvent(EC_DVD_ERROR, error, 0);
}

// Forgets what ties new data to old after a jump in reading. Half-built units are dropped, and the
// next navigation pack sets a new time base from restartTime_.
void DvdNavigator::RestartStreams()
{
    if (videoFramer_)
        videoFramer_->Reset();
    if (audioFramer_)
        audioFramer_->Reset();
    if (subpictureFramer_)
        subpictureFramer_->Reset();
    haveBase_ = false;
    beforeRate_.valid = false;
    // With nothing remembered, the next highlight is sent even if it equals the last one.
    lastHighlight_.reset();
    for (auto& discontinuity : discontinuity_)
        discontinuity = true;
}

// While running this is the clock's time since the start plus the lead: clock 50000000 and start
// 20000000 give 32000000. Otherwise it is the start of the last timed video unit that Deliver
// passed to its queue.
REFERENCE_TIME DvdNavigator::StreamTimeNow()
{
    REFERENCE_TIME now = 0;
    if (State() == State_Running && Clock() && SUCCEEDED(Clock()->GetTime(&now)))
        return now - StartTime() + kRestartLead;
    return lastDelivered_.load();
}

// Turns 90 kHz ticks into 100 ns units, scaled by the rate and counted from the base. With
// basePts_ 90000, baseTime_ 0 and a scaled rate of 2, pts 180000 is 10000000 units of disc time
// and gives 5000000. The result means something only once haveBase_ is set.
REFERENCE_TIME DvdNavigator::TimeOf(std::int64_t pts) const
{
    // A unit begun before a rate change keeps the times of the rate it was read at.
    const bool before = beforeRate_.valid && pts < basePts_;
    const REFERENCE_TIME base = before ? beforeRate_.time : baseTime_;
    const std::int64_t elapsed = (pts - (before ? beforeRate_.pts : basePts_)) * 1000 / 9;
    const double rate = before ? beforeRate_.rate : ScaledRate();
    return base + static_cast<REFERENCE_TIME>(std::llround(static_cast<double>(elapsed) / rate));
}

void DvdNavigator::ChangeRate(double rate)
{
    // What was read so far keeps the times of the old rate; the disc's times go on from
    // the end of the last navigation unit read at the new one.
    if (haveBase_) {
        // Worked out before the base moves, so the old and new rates agree at lastEndPtm_. From
        // base 0 at rate 1, an end at 900000 gives anchor 100000000; at a scaled rate of 2, pts
        // 1080000 is then due at 110000000.
        const REFERENCE_TIME anchor = TimeOf(lastEndPtm_);
        // Takes the old base and ScaledRate() while rate_ still holds the old rate. One earlier
        // rate is kept, so a second change replaces it.
        beforeRate_ = {true, baseTime_, basePts_, ScaledRate()};
        baseTime_ = anchor;
        basePts_ = lastEndPtm_;
    }
    RestartBackwardScan();
    // TakePack drops sound at other rates than 1.0, so only a change to or from 1.0 breaks the
    // audio: 1 to 2 resets the framer, 2 to 4 does not.
    if ((rate_ == 1.0) != (rate == 1.0)) {
        if (audioFramer_)
            audioFramer_->Reset();
        discontinuity_[kAudioPin] = true;
    }
    rate_ = rate;
}

// Each pass reads one block under navLock_ and delivers its units after letting go of it. Deliver
// may wait for room in a queue, and a command that needs navLock_ must not wait along with it.
void DvdNavigator::ReadLoop()
{
    std::vector<std::uint8_t> block(kDvdBlockBytes);
    for (;;) {
        std::vector<Delivery> deliveries;
        std::uint64_t generation = 0;
        bool wait = false;
        {
            std::unique_lock lock(navLock_);
            if (stopReading_)
                return;
            // Taken under the same lock as the read, so Deliver can tell when generation_ has
            // moved on since and drop the units.
            generation = generation_.load();
            wait = !ReadBlock(deliveries, block.data());
        }
        Deliver(deliveries, generation);
        if (!wait)
            continue;
        // The lock was free during delivery, so a stop or command may already have come; the waits
        // test the condition before sleeping and do not miss it.
        std::unique_lock lock(navLock_);
        const auto woken = [this] { return stopReading_.load() || commandArrived_; };
        // A still of 5 seconds waits at most 5 seconds, then is skipped and reported as over. If a
        // command or stop wakes the loop earlier, the still is left as it is. An endless still, a
        // failure or a stop has no time limit.
        if (inStill_ && stillSeconds_ != kEndlessStill && !failed_ && !stopped_) {
            if (!wake_.wait_for(lock, std::chrono::seconds(stillSeconds_), woken)) {
                dvdnav_still_skip(nav_);
                inStill_ = false;
                NotifyEvent(EC_DVD_STILL_OFF, 0, 0);
            }
        } else {
            wake_.wait(lock, woken);
        }
        // Cleared under the lock, or the next wait would return at once.
        commandArrived_ = false;
    }
}

// Called with navLock_ held. Returns true when the loop should read on at once and false when it
// should sleep. Units are only collected in deliveries, and the loop queues them once the lock is
// released.
bool DvdNavigator::ReadBlock(std::vector<Delivery>& deliveries, std::uint8_t* block)
{
    if (failed_ || stopped_)
        return false;
    int event = 0;
    int length = 0;
    if (dvdnav_get_next_block(nav_, block, &event, &length) != DVDNAV_STATUS_OK) {
        // A disc taken out, or a folder deleted, is no error of the disc's.
        if (::access(WideToUtf8(folder_).c_str(), F_OK) != 0) {
            failed_ = true;
            NotifyEvent(EC_DVD_DISC_EJECTED, 0, 0);
        } else {
            Halt(DVD_ERROR_Unexpected);
        }
        return false;
    }
    switch (event) {
    case DVDNAV_BLOCK_OK:
        // Playing backwards takes the packs along a path of its own. A negative length becomes an
        // empty block here, where a plain cast would give a huge size.
        if (rate_ < 0)
            TakeBackwardPack({block, static_cast<size_t>(std::max(length, 0))}, deliveries);
        else
            TakePack({block, static_cast<size_t>(std::max(length, 0))}, deliveries);
        return true;
    case DVDNAV_STILL_FRAME: {
        const auto* still = reinterpret_cast<const dvdnav_still_event_t*>(block);
        // libdvdnav repeats this event on each read until the still is skipped, so a still already
        // entered is not drained and announced again.
        if (!inStill_)
            EnterStill(still->length, deliveries);
        return false;
    }
    case DVDNAV_WAIT:
        // Skipped at once without emptying the queues: units already queued keep their own times.
        dvdnav_wait_skip(nav_);
        return true;
    case DVDNAV_NAV_PACKET:
        if (rate_ < 0) {
            TakeBackwardNavigationPack(deliveries);
        } else {
            TakeNavigationPack();
            // The pack places the buttons: libdvdnav's highlight event comes only when
            // the selected button changes, often before the menu's first pack.
            NoteHighlight(deliveries);
        }
        NoteMoves();
        // NoteMoves may have halted on the parental level; the loop then goes to sleep instead of
        // reading on.
        return !failed_;
    case DVDNAV_VTS_CHANGE:
    case DVDNAV_CELL_CHANGE:
        NoteMoves();
        return !failed_;
    case DVDNAV_HOP_CHANNEL:
        // The disc's program jumped: what was begun will not be completed.
        if (videoFramer_)
            videoFramer_->Reset();
        if (audioFramer_)
            audioFramer_->Reset();
        if (subpictureFramer_)
            subpictureFramer_->Reset();
        return true;
    case DVDNAV_SPU_CLUT_CHANGE: {
        // The event's data is the block itself: the palette's colours as 32-bit words, copied out
        // of the byte buffer.
        DvdPalette palette{};
        std::memcpy(palette.data(), block, sizeof palette);
        deliveries.push_back({kSubpicturePin, PaletteRecord(palette), kNoSampleTime});
        return true;
    }
    case DVDNAV_HIGHLIGHT:
        NoteHighlight(deliveries);
        return true;
    case DVDNAV_STOP:
        // Gets the last picture out as for a still. EnterStill sets inStill_, so it is cleared
        // afterwards: nothing here is to be timed or skipped. The empty units pushed next become
        // the end of stream in DeliverQueued, behind everything queued before them.
        EnterStill(0, deliveries);
        inStill_ = false;
        stopped_ = true;
        for (PinIndex pin : {kVideoPin, kAudioPin, kSubpicturePin})
            deliveries.push_back({pin, {}, kNoSampleTime});
        NoteMoves();
        return false;
    default:
        return true;
    }
}

// Sorts a pack's payloads to the framers and collects the units they complete. Title, chapter and
// time are asked once per pack, and a video unit carries those of the pack during which it came
// out. Outside a title the time stays -1, which DeliverQueued takes as no place.
void DvdNavigator::TakePack(std::span<const std::uint8_t> block, std::vector<Delivery>& deliveries)
{
    const DvdPack pack = ParseDvdPack(block);
    if (pack.scrambled) {
        Halt(DVD_ERROR_CopyProtectFail);
        return;
    }
    std::int32_t title = 0;
    std::int32_t chapter = 0;
    std::int64_t titleTime = -1;
    if (Domain() == ::DVD_DOMAIN_Title && dvdnav_current_title_info(nav_, &title, &chapter) == DVDNAV_STATUS_OK)
        titleTime = dvdnav_get_current_time(nav_);
    const int audio = ChosenAudioStream();
    const int subpicture = ChosenSubpictureStream();
    const bool shown = SubpictureShown();
    for (const PackPayload& payload : pack.payloads) {
        // Before the first navigation pack there is no base for TimeOf, so the stamp is withheld
        // and the unit goes out untimed.
        const std::int64_t pts = payload.hasPts && haveBase_ ? payload.pts : kNoPts;
        // The sink refers to this call's deliveries and locals, so it must not be kept beyond the
        // Feed it is passed to.
        const auto sink = [&](PinIndex pin) {
            return [this, pin, &deliveries, shown, title, chapter, titleTime](std::span<const std::uint8_t> unit,
                                                                              std::int64_t unitPts) {
                std::vector<std::uint8_t> bytes = pin == kSubpicturePin
                    ? UnitRecord(unit, shown)
                    : std::vector<std::uint8_t>(unit.begin(), unit.end());
                Delivery delivery{pin, std::move(bytes), unitPts == kNoPts ? kNoSampleTime : TimeOf(unitPts)};
                if (pin == kVideoPin) {
                    delivery.title = title;
                    delivery.chapter = chapter;
                    delivery.titleTime = titleTime;
                }
                deliveries.push_back(std::move(delivery));
            };
        };
        switch (payload.kind) {
        case StreamKind::kVideo:
            videoFramer_->Feed(payload.bytes, pts, sink(kVideoPin));
            break;
        case StreamKind::kAudio:
            // Sound plays at the normal rate only.
            if (payload.stream != audio || rate_ != 1.0)
                break;
            // Made at the first audio payload and again when the coding changes; a unit half built
            // in the old coding goes with the old framer.
            if (!audioFramer_ || audioCoding_ != payload.coding) {
                audioCoding_ = payload.coding;
                audioFramer_ = std::make_unique<ElementaryFramer>(CodecOfAudio(payload.coding));
            }
            audioFramer_->Feed(payload.bytes, pts, sink(kAudioPin));
            break;
        case StreamKind::kSubpicture:
            if (payload.stream == subpicture)
                subpictureFramer_->Feed(payload.bytes, pts, sink(kSubpicturePin));
            break;
        }
    }
}

// Keeps stream time running on where the disc's stamps jump. With base 0 at pts 90000 and a unit
// ending at 135000, a next start of 135000 changes nothing. A next start of 0 moves the base to
// 5000000 at rate 1, with basePts_ 0. TimeOf must be asked before basePts_ changes.
void DvdNavigator::TakeNavigationPack()
{
    const pci_t* pci = dvdnav_get_current_nav_pci(nav_);
    if (!pci)
        return;
    const std::int64_t start = pci->pci_gi.vobu_s_ptm;
    if (!haveBase_) {
        baseTime_ = restartTime_;
        basePts_ = start;
        haveBase_ = true;
    } else if (start != lastEndPtm_) {
        // A cell or title that does not continue the times before: it plays on from where
        // the last one ended.
        baseTime_ = TimeOf(lastEndPtm_);
        basePts_ = start;
        // The earlier rate's stamps belong to the run that just ended; comparing new stamps with
        // them would pick the wrong base.
        beforeRate_.valid = false;
    }
    lastEndPtm_ = pci->pci_gi.vobu_e_ptm;
}

// Sends the highlight only when it differs from the last one sent. Having no button, or a failed
// query, leaves the default highlight, which is sent too and so replaces the one before.
void DvdNavigator::NoteHighlight(std::vector<Delivery>& deliveries)
{
    ButtonHighlight highlight;
    std::int32_t button = 0;
    dvdnav_highlight_area_t area{};
    pci_t* pci = dvdnav_get_current_nav_pci(nav_);
    if (pci && dvdnav_get_current_highlight(nav_, &button) == DVDNAV_STATUS_OK && button > 0
        && dvdnav_get_highlight_area(pci, button, 0, &area) == DVDNAV_STATUS_OK)
        highlight = {static_cast<std::uint32_t>(button), area.sx, area.sy, area.ex, area.ey, area.palette};
    if (lastHighlight_ == highlight)
        return;
    lastHighlight_ = highlight;
    deliveries.push_back({kSubpicturePin, HighlightRecord(highlight), kNoSampleTime});
}

// Drains the framer because no further data will come to complete the last picture. A still of 10
// seconds is reported as TRUE and 10, an endless one as FALSE.
void DvdNavigator::EnterStill(int seconds, std::vector<Delivery>& deliveries)
{
    videoFramer_->Drain([&](std::span<const std::uint8_t> unit, std::int64_t pts) {
        deliveries.push_back({kVideoPin, std::vector<std::uint8_t>(unit.begin(), unit.end()),
                              pts == kNoPts ? kNoSampleTime : TimeOf(pts)});
    });
    deliveries.push_back({kVideoPin, SequenceEnd(), kNoSampleTime});
    inStill_ = true;
    stillSeconds_ = seconds;
    NotifyEvent(EC_DVD_STILL_ON, seconds == kEndlessStill ? FALSE : TRUE, seconds);
}

// Compares the place with the last one reported and sends events for the differences. Title and
// chapter are noted only in the title domain, so a visit to a menu and back to the same title
// sends no title change.
void DvdNavigator::NoteMoves()
{
    const DVD_DOMAIN domain = Domain();
    if (domain != lastDomain_) {
        lastDomain_ = domain;
        NotifyEvent(EC_DVD_DOMAIN_CHANGE, domain, 0);
    }
    int32_t title = 0;
    int32_t chapter = 0;
    if (dvdnav_current_title_info(nav_, &title, &chapter) != DVDNAV_STATUS_OK)
        return;
    if (domain == ::DVD_DOMAIN_Title && title != lastTitle_) {
        lastTitle_ = title;
        // Makes the new title's chapter count as a change even when its number equals the old one.
        lastChapter_ = -1;
        // A title above the player's parental level plays nothing of itself.
        if (!TitlePlaysAtParentalLevel(facts_, title, parentalLevel_, parentalCountry_)) {
            Halt(DVD_ERROR_LowParentalLevel);
            return;
        }
        NotifyEvent(EC_DVD_TITLE_CHANGE, title, 0);
    }
    if (domain == ::DVD_DOMAIN_Title && chapter > 0 && chapter != lastChapter_) {
        lastChapter_ = chapter;
        NotifyEvent(EC_DVD_CHAPTER_START, chapter, 0);
    }
}

// Runs without navLock_; deliverLock_ keeps one batch together.
void DvdNavigator::Deliver(std::vector<Delivery>& deliveries, std::uint64_t generation)
{
    if (deliveries.empty())
        return;
    std::lock_guard lock(deliverLock_);
    for (Delivery& delivery : deliveries) {
        // Tested again for each unit because Push may have waited while generation_ changed; the
        // rest of the batch is then stale.
        if (generation != generation_.load())
            return;
        if (!pins_[delivery.pin]->IsConnected())
            continue;
        const bool timed = delivery.start != kNoSampleTime;
        // StreamTimeNow falls back on this when the graph is not running.
        if (timed && delivery.pin == kVideoPin)
            lastDelivered_ = delivery.start;
        queues_[delivery.pin]->Push({std::move(delivery.bytes), timed ? delivery.start : 0, timed, delivery.title,
                                     delivery.chapter, delivery.titleTime});
    }
}

// A unit without bytes stands for the end of the stream.
void DvdNavigator::DeliverQueued(PinIndex pin, const QueuedUnit& unit)
{
    DvdOutputPin& output = *pins_[pin];
    if (unit.bytes.empty()) {
        output.DeliverEndOfStream();
        return;
    }
    if (pin == kVideoPin) {
        std::lock_guard lock(presentedLock_);
        // Noted as the unit leaves the queue, so the place follows what is being sent and not what
        // was read ahead. A title time of -1 gives a false first field and time 0.
        presented_ = {unit.titleTime >= 0, unit.title, unit.chapter, std::max<std::int64_t>(unit.titleTime, 0)};
    }
    // The exchange clears the flag, so only the first unit after a break is marked.
    output.DeliverUnit(unit.bytes, unit.timed ? unit.start : kNoSampleTime, discontinuity_[pin].exchange(false));
}

DvdNavigator::Presented DvdNavigator::PresentedPlace()
{
    std::lock_guard lock(presentedLock_);
    return presented_;
}

// Sets the place straight after a move, before a unit from there has passed DeliverQueued. A
// searched time takes precedence over libdvdnav's and is used once. Outside a title the default
// place is stored.
DvdNavigator::Presented DvdNavigator::PresentMovedPlace()
{
    Presented moved;
    int32_t title = 0;
    int32_t chapter = 0;
    const std::int64_t time = searchedTime_.value_or(dvdnav_get_current_time(nav_));
    searchedTime_.reset();
    if (Domain() == ::DVD_DOMAIN_Title && dvdnav_current_title_info(nav_, &title, &chapter) == DVDNAV_STATUS_OK)
        moved = {true, title, chapter, std::max<std::int64_t>(time, 0)};
    std::lock_guard lock(presentedLock_);
    presented_ = moved;
    return moved;
}

} // namespace dvd
