#include "platform/gfx/ImageDecoder.h"

#include <algorithm>
#include <array>

namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature)
{
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

constexpr std::array<std::uint8_t, 3> kJpegSignature{0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 6> kGif87Signature{'G', 'I', 'F', '8', '7', 'a'};
constexpr std::array<std::uint8_t, 6> kGif89Signature{'G', 'I', 'F', '8', '9', 'a'};
constexpr std::array<std::uint8_t, 2> kBmpSignature{'B', 'M'};

} // namespace

HRESULT DecodeImage(std::span<const std::uint8_t> bytes, const DecodeOptions& options, SurfacePtr* surface)
{
    surface->reset();
    if (StartsWith(bytes, kJpegSignature))
        return DecodeJpeg(bytes, options, surface);
    if (StartsWith(bytes, kPngSignature))
        return DecodePng(bytes, surface);
    if (StartsWith(bytes, kGif87Signature) || StartsWith(bytes, kGif89Signature))
        return DecodeGif(bytes, surface);
    if (StartsWith(bytes, kBmpSignature))
        return DecodeBmp(bytes, surface);
    return E_FAIL;
}
