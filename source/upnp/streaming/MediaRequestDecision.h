#pragma once
// What a request under "/media" gets, decided from its method, its headers and the size
// of the resource it names; the server and the tests call the same function. The method
// is compared without case; the headers are read in arrival order:
// - "getcontentFeatures.dlna.org" asks for the DLNA features when its value begins with
//   "1"; any other value gives 400 and ends the walk.
// - "Range": the text after the last "=" is a comma-separated list of at most 16 pieces,
//   each "a-b", "a-" or "-n" (digits only, blanks around a piece allowed). A piece that
//   is malformed, has b < a or overflows 64 bits makes the header invalid; an invalid
//   header is ignored, and so is a repeated one that would bring the ranges above 16.
//   "a-b" is cut at the end of the resource; "-n" with n >= size is the whole resource;
//   a first byte at or beyond the size gives 416 and ends the parse.
// Error answers rank 400, 501, 416 (the caller answers 404 before deciding). A valid
// Range header gives 206 even when it covers the whole resource.
#include "platform/microstack/HttpMessage.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;

    std::uint64_t Last() const { return length == 0 ? 0 : first + length - 1; }
};

enum class MediaAnswer { Whole, SingleRange, MultipleRanges, BadRequest, NotImplemented, NotSatisfiable };

struct MediaRequestDecision {
    bool head = false;
    bool dlnaFeatures = false;
    MediaAnswer answer = MediaAnswer::Whole;
    // The ranges to send, in request order; one over the whole resource without Range.
    std::vector<ByteRange> ranges;
    std::uint64_t total = 0;
};

inline constexpr std::size_t MaxRangePieces = 16;

MediaRequestDecision DecideMediaRequest(std::string_view method, const std::vector<HttpHeader>& headers,
                                        std::uint64_t size);
