// The navigator's reader in backward play: the first key picture of each navigation
// unit, one unit after the other towards the title's start.
#include "platform/dshow/dvd/DvdLibraries.h"
#include "platform/dshow/dvd/DvdNavigator.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/dvd/DvdPacks.h"

#include <algorithm>
#include <cmath>

namespace dvd {

using namespace dvdlib;

void DvdNavigator::RestartBackwardScan()
{
    const REFERENCE_TIME due = backward_.due;
    backward_ = BackwardScan{};
    backward_.due = due;
}

void DvdNavigator::TakeBackwardNavigationPack(std::vector<Delivery>& deliveries)
{
    if (backward_.unitOpen) {
        // The unit ended before the end of its key picture the disc gave: what was
        // read of it is shown, and the search goes back from that unit.
        ShowBackwardUnit(deliveries);
        return;
    }
    const pci_t* pci = dvdnav_get_current_nav_pci(nav_);
    const dsi_t* dsi = dvdnav_get_current_nav_dsi(nav_);
    std::int32_t title = 0;
    std::int32_t chapter = 0;
    if (!pci || !dsi || Domain() != ::DVD_DOMAIN_Title
        || dvdnav_current_title_info(nav_, &title, &chapter) != DVDNAV_STATUS_OK) {
        // The disc's program left the title: it plays on forwards from here.
        EndBackwardPlay(-1);
        TakeNavigationPack();
        return;
    }
    const std::int64_t time = dvdnav_get_current_time(nav_);
    const std::int64_t length = std::max<std::int64_t>(
        static_cast<std::int64_t>(pci->pci_gi.vobu_e_ptm) - static_cast<std::int64_t>(pci->pci_gi.vobu_s_ptm), 1);
    if (backward_.shownTime && time >= *backward_.shownTime) {
        // The search found no unit before the one shown (units of uneven length): one
        // step further back, or forwards again when the title's start gave this one.
        if (backward_.target == 0)
            EndBackwardPlay(time);
        else
            StepBack(std::max<std::int64_t>(backward_.target - length, 0));
        return;
    }
    backward_.unitOpen = true;
    backward_.blocks = 0;
    backward_.keyEnd = dsi->dsi_gi.vobu_1stref_ea;
    backward_.unitTime = time;
    backward_.unitLength = length;
    backward_.title = title;
    backward_.chapter = chapter;
    backward_.picture.clear();
    // Every unit starts with a sequence header: the picture is complete in itself.
    videoFramer_->Reset();
    if (backward_.keyEnd == 0)
        ShowBackwardUnit(deliveries);
}

void DvdNavigator::TakeBackwardPack(std::span<const std::uint8_t> block, std::vector<Delivery>& deliveries)
{
    if (!backward_.unitOpen)
        return;
    const DvdPack pack = ParseDvdPack(block);
    if (pack.scrambled) {
        Halt(DVD_ERROR_CopyProtectFail);
        return;
    }
    const auto keepFirst = [this](std::span<const std::uint8_t> unit, std::int64_t) {
        if (backward_.picture.empty())
            backward_.picture.assign(unit.begin(), unit.end());
    };
    for (const PackPayload& payload : pack.payloads) {
        if (payload.kind == StreamKind::kVideo && backward_.picture.empty())
            videoFramer_->Feed(payload.bytes, kNoPts, keepFirst);
    }
    if (++backward_.blocks >= backward_.keyEnd)
        ShowBackwardUnit(deliveries);
}

void DvdNavigator::ShowBackwardUnit(std::vector<Delivery>& deliveries)
{
    // The framer holds the key picture until the next picture starts, which may be in
    // a block after the one the key picture ends in.
    if (backward_.picture.empty()) {
        videoFramer_->Drain([this](std::span<const std::uint8_t> unit, std::int64_t) {
            backward_.picture.assign(unit.begin(), unit.end());
        });
    }
    backward_.unitOpen = false;
    videoFramer_->Reset();
    if (!backward_.picture.empty()) {
        if (!haveBase_) {
            backward_.due = restartTime_;
            haveBase_ = true;
        }
        // The picture, then the sequence end that lets the decoder give it out at once.
        deliveries.push_back({kVideoPin, std::move(backward_.picture), backward_.due, backward_.title,
                              backward_.chapter, backward_.unitTime});
        deliveries.push_back(
            {kVideoPin, SequenceEnd(), kNoSampleTime, backward_.title, backward_.chapter, backward_.unitTime});
        backward_.picture.clear();
        // The picture stands for its unit, shown for the unit's length at the rate.
        backward_.due +=
            static_cast<REFERENCE_TIME>(std::llround(static_cast<double>(backward_.unitLength) * 1000 / 9 / -rate_));
    }
    backward_.shownTime = backward_.unitTime;
    if (backward_.unitTime <= 0)
        EndBackwardPlay(0);
    else
        StepBack(std::max<std::int64_t>(backward_.unitTime - backward_.unitLength, 0));
}

void DvdNavigator::StepBack(std::int64_t target)
{
    // A search to just before the unit's start would find the unit again: the search
    // goes back by the whole unit's length.
    backward_.target = target;
    if (dvdnav_time_search(nav_, static_cast<uint64_t>(target)) != DVDNAV_STATUS_OK)
        EndBackwardPlay(backward_.unitTime);
}

void DvdNavigator::EndBackwardPlay(std::int64_t unitTime)
{
    // Forwards at the normal rate from the unit's navigation pack (from where the reader
    // is without one), on a new time base that starts after the last picture shown.
    if (unitTime >= 0)
        dvdnav_time_search(nav_, static_cast<uint64_t>(unitTime));
    const REFERENCE_TIME due = haveBase_ ? backward_.due : restartTime_;
    rate_ = 1.0;
    RestartBackwardScan();
    RestartStreams();
    restartTime_ = due;
    NotifyEvent(EC_DVD_PLAYBACK_RATE_CHANGE, 10000, 0);
}

} // namespace dvd
