#pragma once
// The ID3v1 genre list with the Winamp extensions, as the tags of old players number
// them. The names are narrow Windows-1252 texts; "Christian Rock " (141) keeps its
// trailing blank as the list has it.
#include <cstddef>

inline constexpr std::size_t kId3v1GenreCount = 148;

// The name of genre number `index`, or null beyond the list.
const char* Id3v1GenreName(std::size_t index);
