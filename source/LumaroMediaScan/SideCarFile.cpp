/*
 * Derives the side-car's path, finds that file beside the media file and copies the elements it
 * holds over the values already there. ReadMmdFile gets the wanted name from SideCarPath, takes
 * the path to open from FindCompanionFile and then runs one query per value on the loaded
 * document.
 */
#include "LumaroMediaScan/SideCarFile.h"

#include "common/UpnpValue.h"
#include "common/XmlRootChildren.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagText.h"
#include "medialib/metadata/online/XmlSelect.h"
#include "platform/fs/CompanionFile.h"
#include "platform/text/Utf.h"

#include <charconv>

namespace {

// The leading decimal number of the text, read the same in every locale; 0 when the
// text does not begin with one.
float ParseDecimal(const std::wstring& text)
{
    const std::string text8 = WideToUtf8(text);
    const char* begin = text8.c_str();
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand. Text
    // after the number is ignored: "1.78:1" gives 1.78.
    while (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n')
        ++begin;
    if (*begin == '+')
        ++begin;
    float parsed = 0;
    if (std::from_chars(begin, text8.c_str() + text8.size(), parsed).ec != std::errc())
        return 0;
    return parsed;
}

} // namespace

std::wstring SideCarPath(const std::wstring& mediaPath)
{
    const size_t slash = mediaPath.rfind(L'/');
    const size_t dot = mediaPath.rfind(L'.');
    // A dot counts only after the last slash: "/a.b/film" has no extension and becomes
    // "/a.b/film.mmd", not "/a.mmd".
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    return (hasExtension ? mediaPath.substr(0, dot) : mediaPath) + L".mmd";
}

void ReadMmdFile(const std::wstring& mediaPath, SideCarValues* values, MediaInfo* info)
{
    const std::wstring wanted = SideCarPath(mediaPath);
    const size_t slash = wanted.rfind(L'/');
    std::wstring path;
    if (slash == std::wstring::npos
        || !FindCompanionFile(std::wstring_view(wanted).substr(0, slash + 1),
                              std::wstring_view(wanted).substr(slash + 1), path))
        return;
    const ComPtr<IXMLDOMDocument2> document = LoadXmlFile(path);
    if (!document)
        return;
    IXMLDOMNode* root = document.Get();
    XmlSelectText(root, L"/media/name", info->title);
    XmlSelectText(root, L"/media/genre", info->genre);
    XmlSelectText(root, L"/media/album", info->album);
    // Has to stay after the album query, since both write the same field and the later one wins.
    XmlSelectText(root, L"/media/photoalbum", info->album);
    if (std::wstring year; XmlSelectText(root, L"/media/year", year)) {
        // A local copy is completed, so a missing year leaves info->date as it was.
        CompleteTagDate(year);
        info->date = year;
    }
    XmlCollectNameList(root, L"/media/artist", info->artists);
    if (std::wstring decodeType; XmlSelectText(root, L"/media/avitype", decodeType)) {
        values->hasDecodeType = true;
        values->decodeType = UpnpValue::ParseLong(decodeType);
    }
    if (std::wstring aspect; XmlSelectText(root, L"/media/aspect", aspect)) {
        values->hasAspect = true;
        values->aspectRatio = ParseDecimal(aspect);
    }
}
