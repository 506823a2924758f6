/*
 * Downloads a picture and stores it as JPEG at the target path, answering true only when both
 * steps succeed.
 */
#include "medialib/metadata/online/CoverDownload.h"

#include "common/http/HttpClient.h"
#include "medialib/art/SaveImageAsJpeg.h"
#include "platform/com/ComPtr.h"

#include <string>

namespace CoverArt {

bool Download(std::wstring_view url, std::wstring_view target)
{
    std::wstring address(url);
    // Only the first "cov75" is replaced, by "cov250"; an address without it is requested
    // unchanged.
    if (const std::size_t small = address.find(L"cov75"); small != std::wstring::npos)
        address.replace(small, 5, L"cov250");
    ComPtr<IStream> picture;
    if (FAILED(HttpGetStream(address.c_str(), true, nullptr, 0, nullptr, nullptr, nullptr, nullptr, &picture, nullptr,
                             nullptr)))
        return false;
    return SaveImageAsJpeg(picture.Get(), target, 0, nullptr, nullptr) != 0;
}

} // namespace CoverArt
