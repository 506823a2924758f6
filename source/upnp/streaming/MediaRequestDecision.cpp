/*
 * Turns method, headers and resource size into one decision: which answer to give and which byte
 * ranges to send. DecideMediaRequest walks the headers once; ParseRangeValue and ParsePiece check
 * the syntax of a Range value without knowing the size, and QueueRanges then fits the pieces to
 * it. The walk collects flags, and the answer is chosen from them afterwards, so the ranking of
 * errors does not depend on header order. It does no input or output.
 */
#include "upnp/streaming/MediaRequestDecision.h"

#include "platform/com/AsciiCase.h"

#include <optional>

namespace {

constexpr std::string_view Blanks = " \t";

// One piece as written: a missing part is empty.
struct RangePiece {
    // Without first the piece is "-n" and last holds the count n; without last it runs to the end
    // of the resource.
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> last;
};

std::string_view Trim(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(Blanks);
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(Blanks) - start + 1);
}

// Digits only, with checked 64-bit arithmetic; nothing for an empty text.
bool ParseNumber(std::string_view digits, std::uint64_t& value)
{
    if (digits.empty())
        return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Rearranged from value * 10 + digit > UINT64_MAX so that the test itself cannot overflow.
        // At 1844674407370955161 a next digit 5 still fits and gives UINT64_MAX, while 6 is
        // refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

std::optional<RangePiece> ParsePiece(std::string_view text)
{
    text = Trim(text);
    const std::size_t dash = text.find('-');
    // Exactly one dash is allowed, so "1-2-3" is refused, as is the empty piece left by a trailing
    // comma.
    if (dash == std::string_view::npos || text.find('-', dash + 1) != std::string_view::npos)
        return std::nullopt;
    const std::string_view firstText = text.substr(0, dash);
    const std::string_view lastText = text.substr(dash + 1);
    RangePiece piece;
    std::uint64_t value = 0;
    if (!firstText.empty()) {
        if (!ParseNumber(firstText, value))
            return std::nullopt;
        piece.first = value;
    }
    if (!lastText.empty()) {
        if (!ParseNumber(lastText, value))
            return std::nullopt;
        piece.last = value;
    }
    // A lone "-" has neither number. Past this test at least one is set, which QueueRanges relies
    // on when it reads last without testing it.
    if (!piece.first && !piece.last)
        return std::nullopt;
    if (piece.first && piece.last && *piece.last < *piece.first)
        return std::nullopt;
    return piece;
}

// Every piece of the value, or nothing when the header is invalid.
std::optional<std::vector<RangePiece>> ParseRangeValue(std::string_view value)
{
    const std::size_t equals = value.rfind('=');
    if (equals != std::string_view::npos)
        value.remove_prefix(equals + 1);
    std::vector<RangePiece> pieces;
    while (true) {
        const std::size_t comma = value.find(',');
        // Tested before the next piece is parsed, so a seventeenth piece invalidates the header
        // and a long list costs no more work.
        if (pieces.size() == MaxRangePieces)
            return std::nullopt;
        const std::optional<RangePiece> piece = ParsePiece(value.substr(0, comma));
        if (!piece)
            return std::nullopt;
        pieces.push_back(*piece);
        if (comma == std::string_view::npos)
            return pieces;
        value.remove_prefix(comma + 1);
    }
}

// Queues the pieces against the size; false when one starts at or beyond it.
bool QueueRanges(const std::vector<RangePiece>& pieces, std::uint64_t size, MediaRequestDecision& decision)
{
    for (const RangePiece& piece : pieces) {
        ByteRange range;
        if (!piece.first) {
            const std::uint64_t suffix = *piece.last;
            // With size 1000, "-200" gives first 800 and length 200, and "-5000" gives all 1000
            // bytes.
            range = suffix < size ? ByteRange{size - suffix, suffix} : ByteRange{0, size};
        } else {
            range.first = *piece.first;
            if (range.first >= size)
                return false;
            // With size 1000, "900-2000" and "900-" both end at 999, a length of 100. The test
            // above ensures size is at least 1, so size - 1 cannot wrap.
            const std::uint64_t last = piece.last && *piece.last < size ? *piece.last : size - 1;
            range.length = last - range.first + 1;
        }
        // Catches the suffix cases: "-0" starts at size itself, and with size 0 even the whole
        // resource starts at its end.
        if (range.first >= size)
            return false;
        decision.ranges.push_back(range);
        decision.total += range.length;
    }
    return true;
}

} // namespace

MediaRequestDecision DecideMediaRequest(std::string_view method, const std::vector<HttpHeader>& headers,
                                        std::uint64_t size)
{
    MediaRequestDecision decision;
    decision.head = EqualsIgnoringAsciiCase(method, "HEAD");
    const bool implemented = decision.head || EqualsIgnoringAsciiCase(method, "GET");
    bool rangePresent = false;
    bool badRequest = false;
    bool notSatisfiable = false;
    for (const HttpHeader& header : headers) {
        if (EqualsIgnoringAsciiCase(header.name, "RANGE")) {
            // Later ranges no longer matter after a 416, but the walk goes on because a bad DLNA
            // header further down still turns the answer into 400.
            if (notSatisfiable)
                continue;
            const std::optional<std::vector<RangePiece>> pieces = ParseRangeValue(header.value);
            // The bound holds across repeated headers too.
            if (!pieces || decision.ranges.size() + pieces->size() > MaxRangePieces)
                continue;
            // Set only for a valid header, so a request whose Range headers are all invalid gets
            // the whole resource. Ranges of repeated valid headers add up: "0-1" and then "5-6"
            // give two.
            rangePresent = true;
            notSatisfiable = !QueueRanges(*pieces, size, decision);
        } else if (EqualsIgnoringAsciiCase(header.name, "getcontentFeatures.dlna.org")) {
            if (!header.value.starts_with('1')) {
                badRequest = true;
                break;
            }
            decision.dlnaFeatures = true;
        }
    }
    if (badRequest)
        decision.answer = MediaAnswer::BadRequest;
    else if (!implemented)
        decision.answer = MediaAnswer::NotImplemented;
    else if (notSatisfiable)
        decision.answer = MediaAnswer::NotSatisfiable;
    else if (!rangePresent)
        decision.answer = MediaAnswer::Whole;
    else
        decision.answer = decision.ranges.size() > 1 ? MediaAnswer::MultipleRanges : MediaAnswer::SingleRange;
    if (decision.answer == MediaAnswer::Whole) {
        decision.ranges = {ByteRange{0, size}};
        decision.total = size;
    }
    if (decision.answer != MediaAnswer::Whole && decision.answer != MediaAnswer::SingleRange
        && decision.answer != MediaAnswer::MultipleRanges) {
        // QueueRanges may have queued pieces before the one that failed, and an error answer must
        // not carry them.
        decision.ranges.clear();
        decision.total = 0;
    }
    return decision;
}
