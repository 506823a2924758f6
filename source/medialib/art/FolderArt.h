#pragma once
// The art folder: one picture per album, artist, genre and video under a
// sanitised name in the subfolder of its kind.
#include <string>
#include <string_view>
#include <vector>

struct ScanFolderPatterns;

enum ArtKind : int {
    artMusicAlbum = 11,
    artMusicArtist = 12,
    artMusicGenre = 13,
    artPictureAlbum = 14,
    artVideoAlbum = 15,
    artVideoActor = 16,
    artVideoDirector = 17,
    artVideoGenre = 18,
};

namespace FolderArt {

// The picture for a name (qualified by each entry of qualifiers in turn, then bare)
// in the art folder. The art folder's pictures are not kept yet: nothing is found.
bool FindForFile(std::wstring_view artFolder, int kind, std::wstring_view name,
                 const std::vector<std::wstring>* qualifiers, bool jpgOnly, std::wstring& path);

// Offers a folder's picture as the art of the field that a directory pattern letter
// gave the folder. The art folder's pictures are not kept yet: nothing changes.
void ImportFolderPicture(const ScanFolderPatterns* scanFolder, std::wstring_view folder, std::wstring_view folderName,
                         wchar_t letter, std::wstring_view artFolder);

} // namespace FolderArt
