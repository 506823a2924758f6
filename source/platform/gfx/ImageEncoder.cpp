/*
 * Pairs each encoder's class id with its MIME type for callers that search the list, and sends an
 * encode request to the matching function by the same id.
 */
#include "platform/gfx/ImageEncoder.h"

#include <array>

namespace {

const std::array<ImageCodecInfo, 2> kEncoders{{
    {CLSID_JpegEncoder, L"image/jpeg"},
    {CLSID_PngEncoder, L"image/png"},
}};

} // namespace

std::span<const ImageCodecInfo> GetImageEncoders()
{
    return kEncoders;
}

HRESULT EncodeImage(cairo_surface_t* surface, const CLSID& encoder, std::vector<std::uint8_t>* bytes)
{
    if (encoder == CLSID_JpegEncoder)
        return EncodeJpeg(surface, bytes);
    if (encoder == CLSID_PngEncoder)
        return EncodePng(surface, bytes);
    return E_INVALIDARG;
}
