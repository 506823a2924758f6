#include "DvdPackFuzzHelpers.h"

#include "platform/dshow/dvd/DvdPacks.h"
#include "platform/dshow/dvd/DvdTimeCodes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace fuzz_input {

namespace {

bool PayloadsInside(std::span<const std::uint8_t> block)
{
    const dvd::DvdPack pack = dvd::ParseDvdPack(block);
    for (const dvd::PackPayload& payload : pack.payloads) {
        if (payload.bytes.empty() || payload.bytes.data() < block.data()
            || payload.bytes.data() + payload.bytes.size() > block.data() + block.size())
            return false;
    }
    return !pack.scrambled || pack.payloads.empty();
}

bool TimeCodesRoundTrip(std::span<const std::uint8_t> input)
{
    if (input.size() < 9)
        return true;
    const std::span<const std::uint8_t> tail = input.last(9);
    std::int64_t ticks = 0;
    std::memcpy(&ticks, tail.data(), sizeof ticks);
    const int rate = tail[8] & 1 ? 30 : 25;
    const DVD_HMSF_TIMECODE time = dvd::HmsfOfTicks(ticks, rate);
    // Any rate at all must not upset the way back.
    dvd::TicksOfHmsf(time, tail[8] >> 1);
    // Hours stop at 255: only a time below that comes back.
    if (ticks < 0 || ticks >= 255 * 3600 * dvd::kTicksPerSecond)
        return true;
    const std::int64_t back = dvd::TicksOfHmsf(time, rate);
    return back <= ticks && ticks - back < dvd::kTicksPerSecond / rate;
}

} // namespace

bool SplitDvdPack(std::span<const std::uint8_t> input)
{
    // A heap copy of exactly the block's size, so a read past it is caught.
    const std::vector<std::uint8_t> block(input.begin(), input.begin() + std::min(input.size(), dvd::kDvdBlockBytes));
    return PayloadsInside(block) && TimeCodesRoundTrip(input);
}

} // namespace fuzz_input
