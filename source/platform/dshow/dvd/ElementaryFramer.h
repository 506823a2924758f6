#pragma once
// Cuts one elementary stream of a DVD into the units its decoder takes (MPEG-2
// pictures, AC-3, MPEG audio or DTS frames, whole subpicture units) with FFmpeg's
// parser of the codec: the disc's packets split units anywhere. A unit keeps the
// presentation time of the packet it started in. LPCM needs no cutting: each packet
// passes as it came.
#include "platform/mediafile/AvHandles.h"

#include <cstdint>
#include <functional>
#include <span>

namespace dvd {

inline constexpr std::int64_t kNoPts = INT64_MIN;

struct ParserClose {
    void operator()(AVCodecParserContext* parser) const;
};

class ElementaryFramer {
public:
    using UnitSink = std::function<void(std::span<const std::uint8_t> unit, std::int64_t pts)>;

    // FFmpeg must be loaded. A codec without a parser passes packets whole.
    explicit ElementaryFramer(AVCodecID codec);

    // Feeds a packet's payload (pts kNoPts when it has none); each unit completed is
    // handed to the sink before the call returns.
    void Feed(std::span<const std::uint8_t> bytes, std::int64_t pts, const UnitSink& sink);
    // Hands the unit begun to the sink as it is: the stream pauses (a still picture).
    void Drain(const UnitSink& sink);
    // Forgets a unit begun: the stream continues somewhere else.
    void Reset();

private:
    AVCodecID codec_;
    std::unique_ptr<AVCodecParserContext, ParserClose> parser_;
    AvCodecContextPtr context_;
};

} // namespace dvd
