/*
 * Builds the header and framing strings of a media answer and sends nothing itself. The error
 * answers are complete heads with a zero length, while HeadText yields only the lines that follow
 * a status line. For several ranges the caller passes one Boundary result to HeadText, to
 * PartHeader before each part and to Closing after the last, since a client finds the parts by
 * that exact text.
 */
#include "upnp/streaming/MediaResponseText.h"

#include <cstdio>

namespace {

constexpr std::string_view ServerLine = "\r\nServer: Lumaro DMS Server";

// HTTP counts the last byte inclusively, so the first 100 bytes of 1000 read "bytes 0-99/1000".
std::string ContentRange(const ByteRange& range, std::uint64_t size)
{
    return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.Last()) + "/" + std::to_string(size);
}

} // namespace

namespace MediaResponseText {
std::string_view NotFoundAnswer()
{
    return "HTTP/1.1 404 File Not Found or File is Locked\r\nContent-Length: 0\r\n\r\n";
}

std::string_view ErrorAnswer(MediaAnswer answer)
{
    switch (answer) {
    case MediaAnswer::BadRequest:
        return "HTTP/1.1 400 Request is malformed or invalid \r\nContent-Length: 0\r\n\r\n";
    case MediaAnswer::NotImplemented:
        return "HTTP/1.1 501 Specified method not implemented\r\nContent-Length: 0\r\n\r\n";
    case MediaAnswer::NotSatisfiable:
        return "HTTP/1.1 416 Requested range not satisfiable \r\nContent-Length: 0\r\n\r\n";
    default:
        return NotFoundAnswer();
    }
}

std::string Boundary(std::uint32_t first, std::uint32_t second)
{
    // Lowest byte first and without padding: a first number of 258 starts the text with
    // "{2{1{0{0{". Eight bytes of at most two digits give 37 characters at most, well inside the
    // buffer.
    unsigned bytes[8];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = (first >> (8 * i)) & 0xFF;
        bytes[4 + i] = (second >> (8 * i)) & 0xFF;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "{%x{%x{%x{%x{-S3P4R470R-}%x}%x}%x}%x}", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5], bytes[6], bytes[7]);
    return text;
}

int Status(const MediaRequestDecision& decision)
{
    // Any answer but Whole counts as partial, so error answers must be sorted out before this
    // call.
    return decision.answer == MediaAnswer::Whole ? 200 : 206;
}

std::string_view Reason(const MediaRequestDecision& decision)
{
    return decision.answer == MediaAnswer::Whole ? "OK" : "Partial Content";
}

std::string HeadText(const MediaRequestDecision& decision, std::uint64_t size, std::string_view mimeType,
                     std::string_view boundary)
{
    std::string text(ServerLine);
    switch (decision.answer) {
    case MediaAnswer::SingleRange:
        text.append("\r\nContent-Range: ").append(ContentRange(decision.ranges.front(), size));
        text.append("\r\nContent-Type: ").append(mimeType);
        break;
    case MediaAnswer::MultipleRanges:
        // No Content-Range here: with several ranges each part states its own.
        text.append("\r\nContent-Type: multipart/byteranges; boundary=\"").append(boundary).append("\"");
        break;
    default:
        text.append("\r\nAccept-Ranges: bytes\r\nContent-Type: ").append(mimeType);
        break;
    }
    if (decision.dlnaFeatures)
        text.append("\r\ncontentFeatures.dlna.org: ");
    return text;
}

std::string PartHeader(std::string_view boundary, std::string_view mimeType, const ByteRange& range, std::uint64_t size)
{
    // The leading CRLF belongs to the delimiter, not to the bytes of the part before it.
    std::string text = "\r\n--";
    text.append(boundary).append("\r\nContent-Type: ").append(mimeType);
    text.append("\r\nContent-Range: ").append(ContentRange(range, size)).append("\r\n\r\n");
    return text;
}

std::string Closing(std::string_view boundary)
{
    return "\r\n--" + std::string(boundary) + "--\r\n";
}
}
