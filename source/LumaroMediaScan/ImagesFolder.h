#pragma once
// The Images folder's pictures: one per grouping container, in the sub-folder of the
// container's kind ("MusicArtist" ...), named after the container's title with the
// characters a file name cannot hold written as "%" and two hexadecimal digits.
#include <string>
#include <string_view>

// A path whose extension (before any "?") is ".jpg", ".gif" or ".bmp", ignoring case.
bool IsPictureFile(std::wstring_view path);

// The container kind (11 to 18) of a picture in one of the Images sub-folders, by the
// name of the folder that holds it (compared exactly); -1 for anything else.
int GetImagesFolderKind(std::wstring_view path);

// Decodes "%XY" in place: the two characters after "%" give one character, 16 times
// the first's value plus the second's, where a character that is not a hexadecimal
// digit counts 0. A "%" with fewer than two characters after it stays as it is.
void DecodePercentEscapes(std::wstring& text);

// The container title a picture stands for: its file name without folder and
// extension, decoded.
std::wstring ImagesFolderTitle(std::wstring_view path);
