/*
 * Answers whether an extension or a protocolInfo string names a picture, from two separate lists.
 * kPictureExtensions, in the header, decides which side-car pictures count, while kImageTypes
 * below supplies the MIME data and also knows ".png". So ".png" gets 0 from IsPictureExtension but
 * 1 from ImageTypeFromExtension.
 */
#include "medialib/art/ImageTypes.h"

#include <algorithm>

#include "platform/com/AsciiCase.h"

namespace {

struct ImageType {
    std::wstring_view extension;
    std::wstring_view mimeType;
    std::wstring_view protocolInfo;
};

constexpr DWORD kPictureKind = 5;

constexpr std::array<ImageType, 4> kImageTypes = {{
    {L".jpg", L"image/jpeg", L"http-get:*:image/jpeg:*"},
    {L".gif", L"image/gif", L"http-get:*:image/gif:*"},
    {L".png", L"image/png", L"http-get:*:image/png:*"},
    {L".bmp", L"image/bmp", L"http-get:*:image/bmp:*"},
}};

} // namespace

int IsPictureExtension(std::wstring_view extension)
{
    return std::any_of(kPictureExtensions.begin(), kPictureExtensions.end(),
                       [extension](std::wstring_view known) { return EqualsIgnoringAsciiCase(known, extension); });
}

int ImageTypeFromExtension(std::wstring_view extension, DWORD* kind, std::wstring* mimeType, std::wstring* protocolInfo)
{
    for (const ImageType& type : kImageTypes) {
        if (EqualsIgnoringAsciiCase(type.extension, extension)) {
            *kind = kPictureKind;
            *mimeType = type.mimeType;
            *protocolInfo = type.protocolInfo;
            return 1;
        }
    }
    return 0;
}

int IsImageProtocolInfo(std::wstring_view protocolInfo)
{
    std::size_t start = 0;
    for (int field = 0; field < 2; ++field) {
        // In "http-get:*:image/jpeg:*" the colons at 8 and 10 move start to 9 and then to 11.
        start = protocolInfo.find(L':', start);
        if (start == std::wstring_view::npos)
            return 0;
        ++start;
    }
    // In the same example the third colon, at 21, gives a length of 10: "image/jpeg". Without a
    // third colon find returns npos and substr takes the rest of the string. The comparison below
    // is exact, case included.
    const std::wstring_view mimeType = protocolInfo.substr(start, protocolInfo.find(L':', start) - start);
    return std::any_of(kImageTypes.begin(), kImageTypes.end(),
                       [mimeType](const ImageType& type) { return type.mimeType == mimeType; });
}
