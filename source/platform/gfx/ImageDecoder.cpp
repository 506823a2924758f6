/*
 * Recognises a picture by its leading bytes and passes the whole input to the matching decoder.
 * ImageFormatOf makes the choice and DecodeImage acts on it, so a new format needs both a
 * signature test and a branch. The decode options reach only the JPEG decoder.
 */
#include "platform/gfx/ImageDecoder.h"

#include <algorithm>
#include <array>

namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature)
{
    // The size test comes first because std::equal would read past the end of an input shorter
    // than the signature.
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

constexpr std::array<std::uint8_t, 3> kJpegSignature{0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 6> kGif87Signature{'G', 'I', 'F', '8', '7', 'a'};
constexpr std::array<std::uint8_t, 6> kGif89Signature{'G', 'I', 'F', '8', '9', 'a'};
constexpr std::array<std::uint8_t, 2> kBmpSignature{'B', 'M'};

} // namespace

GUID ImageFormatOf(std::span<const std::uint8_t> bytes)
{
    if (StartsWith(bytes, kJpegSignature))
        return ImageFormatJPEG;
    if (StartsWith(bytes, kPngSignature))
        return ImageFormatPNG;
    if (StartsWith(bytes, kGif87Signature) || StartsWith(bytes, kGif89Signature))
        return ImageFormatGIF;
    if (StartsWith(bytes, kBmpSignature))
        return ImageFormatBMP;
    // Equals none of the four formats, so DecodeImage falls through to E_FAIL with an empty
    // surface.
    return GUID{};
}

HRESULT DecodeImage(std::span<const std::uint8_t> bytes, const DecodeOptions& options, SurfacePtr* surface)
{
    surface->reset();
    const GUID format = ImageFormatOf(bytes);
    if (format == ImageFormatJPEG)
        return DecodeJpeg(bytes, options, surface);
    if (format == ImageFormatPNG)
        return DecodePng(bytes, surface);
    if (format == ImageFormatGIF)
        return DecodeGif(bytes, surface);
    if (format == ImageFormatBMP)
        return DecodeBmp(bytes, surface);
    return E_FAIL;
}
