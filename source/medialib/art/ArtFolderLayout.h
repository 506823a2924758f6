#pragma once
// The art folder's layout: one subfolder per art kind, and picture file names made
// from a sanitised name with an optional sanitised qualifier ("Album(Artist).jpg").
// The art folder path ends with "/".
#include <string>
#include <string_view>

// The subfolder of a kind from artMusicAlbum (11) to artVideoGenre (18); empty for
// any other kind.
std::wstring_view ArtSubfolder(int kind);

// Creates the art folder and its eight subfolders where they are missing. False when
// one of them cannot be made.
bool EnsureArtFolders(std::wstring_view artFolder);

// artFolder + subfolder + "/" + sanitised name, with "(" + sanitised qualifier + ")"
// when a qualifier is given, without extension. False (base untouched) without an
// art folder, for an unknown kind, or when a text cannot be sanitised.
bool BuildArtBase(std::wstring_view artFolder, int kind, std::wstring_view name, const std::wstring* qualifier,
                  std::wstring& base);

// The text with the characters that a file name may not hold written as "%XX".
// False when that fails for lack of memory.
bool SanitizeArtName(std::wstring_view text, std::wstring& sanitized);
