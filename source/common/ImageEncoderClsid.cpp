/*
 * Scans the encoder list in order, so the index returned is a position in GetImageEncoders() and
 * clsid is written only on a match.
 */
#include "common/ImageEncoderClsid.h"

#include "platform/gfx/ImageEncoder.h"

int GetImageEncoderClsid(std::wstring_view mimeType, CLSID* clsid)
{
    const std::span<const ImageCodecInfo> encoders = GetImageEncoders();
    for (size_t index = 0; index < encoders.size(); ++index) {
        if (mimeType == encoders[index].MimeType) {
            *clsid = encoders[index].Clsid;
            return static_cast<int>(index);
        }
    }
    return -1;
}
