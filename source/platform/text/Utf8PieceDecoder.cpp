#include "platform/text/Utf8PieceDecoder.h"

#include "platform/text/Utf.h"

#include <cstddef>

namespace {

// The length of the sequence that a lead byte begins; 1 for bytes that never begin a
// longer one (ASCII, continuation bytes and invalid leads decode on their own).
std::size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

// Where the incomplete sequence at the end of the bytes begins, or their size. A lead
// byte always starts a new sequence, so cutting before it changes no decoding.
std::size_t IncompleteTail(std::string_view bytes)
{
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        return SequenceLength(byte) > back ? size - back : size;
    }
    return size;
}

} // namespace

std::wstring Utf8PieceDecoder::Decode(std::string_view piece)
{
    // The usual piece continues nothing: decode it in place instead of copying it.
    std::string joined;
    if (!pending_.empty()) {
        joined = std::move(pending_) + std::string(piece);
        piece = joined;
    }
    const std::size_t complete = IncompleteTail(piece);
    pending_.assign(piece.substr(complete));
    return Utf8ToWide(piece.substr(0, complete));
}

std::wstring Utf8PieceDecoder::Finish()
{
    std::wstring text = Utf8ToWide(pending_);
    pending_.clear();
    return text;
}
