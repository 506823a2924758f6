#pragma once
// Class tests of the result items: a class derives from a base when it begins with the
// base's name followed by "." or the end ("object.itemx" is no "object.item").
#include <string_view>

bool IsClassDerivedFrom(std::wstring_view className, std::wstring_view baseName);
// The playlist kinds: extended playlists, playlist containers, movie sets and playlist
// items, with their subclasses.
bool IsPlaylistClass(std::wstring_view className);
