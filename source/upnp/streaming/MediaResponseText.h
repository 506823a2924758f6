#pragma once
// The texts of a "/media" answer: the extra header text of the 200 and 206 heads (given
// to the web server's stream head), the raw error answers, and the multipart/byteranges
// framing of a body with several ranges.
#include "upnp/streaming/MediaRequestDecision.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace MediaResponseText {
// The raw answer (head only, ending the response) of an error; 404 covers every failure
// to resolve or open the resource.
std::string_view NotFoundAnswer();
// MediaAnswer::BadRequest, NotImplemented or NotSatisfiable.
std::string_view ErrorAnswer(MediaAnswer answer);

// "{%x{%x{%x{%x{-S3P4R470R-}%x}%x}%x}%x}" over the bytes of the two numbers, lowest first.
std::string Boundary(std::uint32_t first, std::uint32_t second);

// The status and the text after the status line (each header preceded by "\r\n") for a
// Whole, SingleRange or MultipleRanges decision. The boundary is quoted, since it holds
// braces; the DLNA features header comes last, with the (empty) features text.
int Status(const MediaRequestDecision& decision);
std::string_view Reason(const MediaRequestDecision& decision);
std::string HeadText(const MediaRequestDecision& decision, std::uint64_t size, std::string_view mimeType,
                     std::string_view boundary);

// Before each part: CRLF, "--", the boundary, then the part's Content-Type and
// Content-Range lines and an empty line. After the last part: CRLF, "--", the boundary,
// "--", CRLF.
std::string PartHeader(std::string_view boundary, std::string_view mimeType, const ByteRange& range,
                       std::uint64_t size);
std::string Closing(std::string_view boundary);
}
