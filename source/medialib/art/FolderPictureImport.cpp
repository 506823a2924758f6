/*
 * Copies the picture lying in a scanned folder into the art folder, as a JPEG under the folder's
 * own name. The scan type and the pattern letter first choose the art kind; without one the disk
 * is not touched. Then the source picture is looked up, the target path is built, and the opened
 * source goes to SaveImageAsJpeg. A failing step ends the import quietly, so the caller learns
 * nothing of the outcome.
 */
#include <new>
#include <string>

#include "idl/MediaScanPathType.h"
#include "medialib/art/FolderArt.h"
#include "medialib/art/ImageTypes.h"
#include "medialib/art/SaveImageAsJpeg.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/fs/CompanionFile.h"

namespace {

// The art kind that a pattern letter gives a folder of a scan type; 0 for none.
int FolderPictureKind(int scanType, wchar_t letter)
{
    switch (scanType) {
    case msptMusic:
    case msptOtherAudio:
    case msptMusicVideo:
        // The letter counts only together with the scan type: L'a' gives nothing here, yet
        // artVideoAlbum for msptMovie.
        return letter == L'g' ? artMusicGenre : letter == L's' ? artMusicArtist : 0;
    case msptMovie:
        switch (letter) {
        case L'g':
            return artVideoGenre;
        case L'a':
            return artVideoAlbum;
        case L'c':
            return artVideoActor;
        case L'd':
            return artVideoDirector;
        default:
            return 0;
        }
    case msptOtherVideo:
        return letter == L'g' ? artVideoGenre : letter == L'a' ? artVideoAlbum : 0;
    case msptPicture:
        return letter == L'a' ? artPictureAlbum : 0;
    default:
        return 0;
    }
}

bool FindFolderPictureSource(std::wstring_view folder, std::wstring_view folderName, std::wstring& source)
{
    std::wstring prefix(folder);
    if (!prefix.ends_with(L'/'))
        prefix += L'/';
    if (FindCompanionFile(prefix, L"folder.jpg", source))
        return true;
    // For a folder named "Rock" this tries "Rock.jpg", "Rock.gif", then "Rock.bmp"; the first hit
    // wins.
    for (std::wstring_view extension : kPictureExtensions) {
        if (FindCompanionFile(prefix, std::wstring(folderName) + std::wstring(extension), source))
            return true;
    }
    return false;
}

} // namespace

void FolderArt::ImportFolderPicture(int scanType, std::wstring_view folder, std::wstring_view folderName,
                                    wchar_t letter, std::wstring_view artFolder)
{
    const int kind = FolderPictureKind(scanType, letter);
    if (kind == 0)
        return;
    try {
        std::wstring source;
        std::wstring target;
        if (!FindFolderPictureSource(folder, folderName, source)
            || !BuildArtPath(artFolder, kind, folderName, nullptr, true, target))
            return;
        ComPtr<IStream> stream;
        if (FAILED(SHCreateStreamOnFile(source.c_str(), STGM_READ, stream.GetAddressOf())))
            return;
        // Overwrite is 0, so a picture already at the target stays and nothing is encoded.
        SaveImageAsJpeg(stream.Get(), target, 0, nullptr, nullptr);
    } catch (const std::bad_alloc&) {
    }
}
