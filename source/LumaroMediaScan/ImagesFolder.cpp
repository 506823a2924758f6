/*
 * Tells from a path whether a file is a container picture and of which kind, and turns its file
 * name back into the container's title. Extension, folder and name are all taken from the
 * undecoded path.
 */
#include "LumaroMediaScan/ImagesFolder.h"

#include "common/TextEncoders.h"
#include "medialib/art/ArtFolderLayout.h"
#include "medialib/art/FolderArt.h"
#include "medialib/art/ImageTypes.h"
#include "platform/text/HexFields.h"

#include <algorithm>

namespace {

// Any character that is not a hexadecimal digit counts 0.
int EscapeDigitValue(wchar_t c)
{
    return std::max(HexDigitValue(c), 0);
}

} // namespace

bool IsPictureFile(std::wstring_view path)
{
    std::wstring extension;
    GetUrlExtension(path, extension);
    return !extension.empty() && IsPictureExtension(extension) != 0;
}

int GetImagesFolderKind(std::wstring_view path)
{
    if (!IsPictureFile(path))
        return -1;
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring_view::npos || slash < 2)
        return -1;
    std::wstring_view folder = path.substr(0, slash);
    // Without a further slash, rfind gives npos and npos + 1 wraps to 0, so the whole text is the
    // folder name.
    folder = folder.substr(folder.rfind(L'/') + 1);
    for (int kind = artMusicAlbum; kind <= artVideoGenre; ++kind) {
        if (ArtSubfolder(kind) == folder)
            return kind;
    }
    return -1;
}

void DecodePercentEscapes(std::wstring& text)
{
    // The write index never passes the read index, so decoding in place is sound: "AC%2FDC"
    // becomes "AC/DC" (16 * 2 + 15 = 47).
    size_t out = 0;
    for (size_t in = 0; in < text.size(); ++out) {
        if (text[in] == L'%' && text.size() - in > 2) {
            text[out] = static_cast<wchar_t>(16 * EscapeDigitValue(text[in + 1]) + EscapeDigitValue(text[in + 2]));
            in += 3;
        } else {
            text[out] = text[in++];
        }
    }
    text.resize(out);
}

std::wstring ImagesFolderTitle(std::wstring_view path)
{
    std::wstring_view name = path.substr(path.rfind(L'/') + 1);
    // Cut before decoding, so that an escaped dot stays in the title: "Vol%2E 1.jpg" gives "Vol.
    // 1".
    if (const size_t dot = name.rfind(L'.'); dot != std::wstring_view::npos)
        name = name.substr(0, dot);
    std::wstring title(name);
    DecodePercentEscapes(title);
    return title;
}
