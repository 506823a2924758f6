#pragma once
// How the files of one import folder are named: a pattern for the folders above a
// file, a pattern for the file's own name, the folder's scan type, and default
// values. The scanner fills the scan type, the two patterns and the defaults text
// from the folder's MediaScan row.
#include <string>
#include <string_view>
#include <vector>

#include "idl/MediaScanPathType.h"
#include "platform/com/HResult.h"

// The letters a pattern may hold; every other character is a literal.
inline constexpr std::wstring_view kPatternLetters = L"gsacdtky*";

bool IsPatternLetter(wchar_t c);

struct PatternSegment {
    std::wstring text;
    // The one letter of "gsacd" that the text holds, 0 for none.
    wchar_t letter = 0;
};

struct ScanFolderPatterns {
    // A MediaScanPathType value.
    int scanType = msptNotDetermined;
    // Levels separated by "\" (a stored format, not a path), outermost first.
    std::wstring directoryPattern;
    std::vector<PatternSegment> segments;
    // For the file name without its extension.
    std::wstring fileNamePattern;
    // Genre, album, artist, actor, director, year and rating as one comma-separated value.
    std::wstring defaultsText;
    DWORD defaultsParsed = 0;
    std::wstring defaultGenre;
    std::wstring defaultAlbum;
    std::wstring defaultArtist;
    std::wstring defaultActor;
    std::wstring defaultDirector;
    std::wstring defaultYear;
    std::wstring defaultRating;

    // Rebuilds the segments: a new one at every "\" and between two adjacent letters.
    void ParseDirectoryPattern();
    // Splits the defaults text, once per record.
    void ParseDefaults();
};

// The one letter of "gsacd" in the text; 0 when it holds none or more than one.
wchar_t PatternSegmentLetter(std::wstring_view text);
