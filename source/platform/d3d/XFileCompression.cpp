/*
 * Unpacks a compressed body block by block into one growing string. InflateXFileBody checks each
 * block's header and InflateBlock appends its output, using the tail of the string so far as
 * dictionary, so blocks must be unpacked in file order.
 */
#include "platform/d3d/XFileCompression.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A block's stream may reach back this far into the output before it.
constexpr std::size_t kWindow = 32 * 1024;

std::uint16_t Word16(std::string_view bytes, std::size_t at)
{
    // Low byte first: 0x34 0x12 gives 0x1234. The casts keep bytes from 0x80 up from being
    // sign-extended.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                      | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// One block's raw deflate stream into exactly `size` bytes at the end of *body, with the
// body's last window as its dictionary.
bool InflateBlock(std::string_view stream, std::size_t size, std::string* body)
{
    z_stream z{};
    // Negative window bits mean a raw deflate stream, without zlib header or checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    // The dictionary is handed over before the resize below, which may move the string's bytes.
    const std::size_t dictionary = std::min(body->size(), kWindow);
    bool ok = dictionary == 0
        || inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(body->data() + body->size() - dictionary),
                                static_cast<uInt>(dictionary))
            == Z_OK;
    const std::size_t start = body->size();
    body->resize(start + size);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(body->data() + start);
    z.avail_out = static_cast<uInt>(size);
    // The stream must both end and fill its space exactly; either one alone is a broken block.
    ok = ok && inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_out == 0;
    inflateEnd(&z);
    return ok;
}

} // namespace

bool InflateXFileBody(std::string_view compressed, std::size_t limit, std::string* body)
{
    body->clear();
    if (compressed.size() < 4)
        return false;
    std::size_t at = 4;
    while (at < compressed.size()) {
        if (compressed.size() - at < 6)
            return false;
        const std::size_t size = Word16(compressed, at);
        const std::size_t packed = Word16(compressed, at + 2);
        // The body never exceeds the limit, so the last subtraction cannot wrap round.
        if (packed < 2 || packed > compressed.size() - at - 4 || compressed.compare(at + 4, 2, "CK") != 0
            || size > limit - body->size())
            return false;
        if (!InflateBlock(compressed.substr(at + 6, packed - 2), size, body))
            return false;
        // A packed size of 102 means "CK" and 100 stream bytes, so the next block starts 106 bytes
        // on.
        at += 4 + packed;
    }
    return true;
}
