/*
 * Joins each piece to the bytes held back from the one before, converts everything up to an
 * incomplete last sequence and keeps that remainder, at most three bytes, for the next call.
 */
#include "platform/text/Utf8ChunkDecoder.h"

#include "platform/text/Utf.h"

#include <algorithm>

namespace {

// The length of the incomplete sequence that ends the bytes, 0 when they end whole.
std::size_t IncompleteTail(std::string_view bytes)
{
    const std::size_t limit = std::min<std::size_t>(3, bytes.size());
    for (std::size_t back = 1; back <= limit; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        if (byte < 0xC0)
            return 0;
        // For E2 82 at the end, back is 2 and needed is 3, so 2 bytes wait; C3 A9 needs only 2, so
        // nothing waits.
        const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return needed > back ? back : 0;
    }
    return 0;
}

}

void Utf8ChunkDecoder::Decode(std::string_view piece, std::wstring& text)
{
    pending_.append(piece);
    const std::size_t whole = pending_.size() - IncompleteTail(pending_);
    text += Utf8ToWide(std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
}

void Utf8ChunkDecoder::Finish(std::wstring& text)
{
    text += Utf8ToWide(pending_);
    pending_.clear();
}
