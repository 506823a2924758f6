#pragma once
// Numbered parts of one film ("Alien CD1.avi", "Alien CD2.avi") grouped into a movie
// set, and the small playlist that carries the set into the library. A pattern
// describes the end of a file name without its extension: "#" stands for one digit,
// every other character for itself, ignoring case ("CD#", "Part##").
#include "platform/com/HResult.h"

#include <string>
#include <string_view>
#include <vector>

struct MovieSetMatch {
    int pattern = -1;
    // The digit met by the pattern's leftmost "#"; 0 for a pattern without one.
    int number = 0;
    // The name before the matched end, trailing blanks kept; may be empty.
    std::wstring setName;
};

// The first pattern, in list order, that the end of stem matches; false when none
// does (a stem shorter than a pattern never matches it).
bool MatchMovieSetPattern(const std::vector<std::wstring>& patterns, std::wstring_view stem, MovieSetMatch* match);

struct MovieSetCandidate {
    size_t entry = 0;
    // The file name without its extension.
    std::wstring stem;
};

struct MovieSetGroup {
    int pattern = -1;
    std::wstring name;
    std::vector<size_t> members;
    std::vector<int> numbers;
};

// Groups consecutive candidates (the video files of one folder in listing order) that
// match the same pattern with the same set name (ignoring case). Only groups of two or
// more are kept, in the order they closed.
std::vector<MovieSetGroup> GroupMovieSets(const std::vector<std::wstring>& patterns,
                                          const std::vector<MovieSetCandidate>& candidates);

// The set's playlist: folder + "/" + name + ".m3u".
std::wstring MovieSetPlaylistPath(std::wstring_view folder, std::wstring_view name);

// Writes "#MOVIESET" and one line per member file name (UTF-8, "\n" line ends) to the
// playlist path, whole: a temporary file in the folder renamed over the target. A file
// there that the scanner did not write (its first line is not "#MOVIESET", or it is not
// a regular file) is left untouched: S_FALSE. An error when nothing could be written.
HRESULT WriteMovieSetPlaylist(const std::wstring& playlistPath, const std::vector<std::wstring>& memberNames);
