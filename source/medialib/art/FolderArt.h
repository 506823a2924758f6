#pragma once
// The art folder: one picture per album, artist, genre and video under a sanitised
// name in the subfolder of its kind (see ArtFolderLayout.h). Every probe is a file
// test: a missing folder or file is a miss, never an error. Names the system wrote
// itself compare exactly.
#include <string>
#include <string_view>
#include <vector>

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

// path = base + ".jpg" and true when that file exists; else, unless jpgOnly, base +
// ".png" when it exists. A miss leaves base + ".jpg" in path: the place where a
// downloaded picture goes.
bool FindImageFile(std::wstring_view base, bool jpgOnly, std::wstring& path);

// The picture for a name qualified by each of the qualifiers in list order, then for
// the bare name. After a miss path holds the bare name's ".jpg" candidate.
bool FindForFile(std::wstring_view artFolder, int kind, std::wstring_view name,
                 const std::vector<std::wstring>* qualifiers, bool jpgOnly, std::wstring& path);

// An album's picture under whatever artist it was stored ("<album>(...).*" in the
// music album folder), else the bare album's.
bool FindAlbumArt(std::wstring_view artFolder, std::wstring_view album, bool jpgOnly, std::wstring& path);

// The picture path for a name and the first qualifier, ".jpg" or ".png"; no disk
// access. False (path untouched) for an unknown kind or a name that cannot be
// sanitised.
bool BuildArtPath(std::wstring_view artFolder, int kind, std::wstring_view name,
                  const std::vector<std::wstring>* qualifiers, bool jpg, std::wstring& path);

// Copies the album picture to the album's name qualified by every artist, over any
// existing copy; nothing without a list.
void CopyAlbumArt(std::wstring_view source, std::wstring_view artFolder, std::wstring_view album,
                  const std::vector<std::wstring>* artists);

// The name's ".jpg", ".gif" or ".bmp" picture (in that order) for kinds 11 to 18.
bool FindCategoryImage(std::wstring_view artFolder, int kind, std::wstring_view name, std::wstring& path);

// Takes a folder's picture ("folder.jpg", else "<folderName>.jpg|.gif|.bmp") as the
// art of the field that a directory pattern letter gave the folder, for the scan
// type (a MediaScanPathType); an existing picture in the art folder stays.
void ImportFolderPicture(int scanType, std::wstring_view folder, std::wstring_view folderName, wchar_t letter,
                         std::wstring_view artFolder);

} // namespace FolderArt
