#pragma once
// The playlist test of the result items (class derivation is MediaClass::IsPrefixOf).
#include <string_view>

// The playlist kinds: extended playlists, playlist containers, movie sets and playlist
// items, with their subclasses.
bool IsPlaylistClass(std::wstring_view className);
