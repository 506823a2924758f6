#include "MediaRequestFuzzHelpers.h"

#include "platform/microstack/HttpParser.h"
#include "upnp/streaming/MediaRequestDecision.h"

namespace fuzz_input {

bool DecideMediaRequestOf(std::span<const std::uint8_t> input)
{
    if (input.size() < 8)
        return true;
    std::uint64_t size = 0;
    for (int i = 7; i >= 0; --i)
        size = size << 8 | input[static_cast<std::size_t>(i)];
    HttpParser parser(HttpParser::Kind::Request, 16 * 1024, 1024 * 1024);
    std::size_t consumed = 0;
    const auto* bytes = reinterpret_cast<const char*>(input.data()) + 8;
    HttpParser::Result result = parser.Feed(bytes, input.size() - 8, &consumed);
    if (result == HttpParser::Result::HeadComplete)
        result = parser.Feed(bytes + consumed, input.size() - 8 - consumed, &consumed);
    if (result != HttpParser::Result::MessageComplete)
        return true;
    const HttpMessage& request = parser.Message();
    const MediaRequestDecision decision = DecideMediaRequest(request.method, request.headers, size);
    const bool hasBody = decision.answer == MediaAnswer::Whole || decision.answer == MediaAnswer::SingleRange
        || decision.answer == MediaAnswer::MultipleRanges;
    if (!hasBody)
        return decision.ranges.empty() && decision.total == 0;
    std::uint64_t total = 0;
    for (const ByteRange& range : decision.ranges) {
        if (size > 0 && (range.first >= size || range.length > size - range.first))
            return false;
        total += range.length;
    }
    return total == decision.total && decision.ranges.size() <= MaxRangePieces
        && (decision.answer == MediaAnswer::MultipleRanges) == (decision.ranges.size() > 1);
}

} // namespace fuzz_input
