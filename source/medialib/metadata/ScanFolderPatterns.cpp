/*
 * Cuts a folder's directory pattern into segments and its defaults text into single values.
 * Segments are rebuilt at each call, while the defaults are split once.
 */
#include "medialib/metadata/ScanFolderPatterns.h"

#include <array>

#include "avvocab/UpnpCsv.h"

bool IsPatternLetter(wchar_t c)
{
    return c != 0 && kPatternLetters.find(c) != std::wstring_view::npos;
}

// A repeated letter counts as more than one: "a -" gives 'a', while "aa" and "a - c" give 0.
wchar_t PatternSegmentLetter(std::wstring_view text)
{
    wchar_t letter = 0;
    int count = 0;
    for (wchar_t c : text) {
        if (std::wstring_view(L"gsacd").find(c) != std::wstring_view::npos) {
            letter = c;
            ++count;
        }
    }
    return count == 1 ? letter : 0;
}

void ScanFolderPatterns::ParseDirectoryPattern()
{
    segments.clear();
    const std::wstring_view pattern = directoryPattern;
    const auto addSegment = [this, pattern](size_t start, size_t end) {
        // Empty stretches, as from a leading or doubled backslash, make no segment.
        if (end > start) {
            const std::wstring_view text = pattern.substr(start, end - start);
            segments.push_back(PatternSegment{std::wstring(text), PatternSegmentLetter(text)});
        }
    };
    size_t start = 0;
    bool previousWasLetter = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        if (c == L'\\') {
            addSegment(start, i);
            start = i + 1;
            previousWasLetter = false;
        } else if (IsPatternLetter(c)) {
            // The pattern "g\as - c" gives "g", "a" and "s - c": the adjacent a and s are cut
            // apart, but the literals between s and c keep those two together, so that last
            // segment has letter 0.
            if (previousWasLetter) {
                addSegment(start, i);
                start = i;
            }
            previousWasLetter = true;
        } else {
            previousWasLetter = false;
        }
    }
    addSegment(start, pattern.size());
}

void ScanFolderPatterns::ParseDefaults()
{
    if (defaultsParsed)
        return;
    // Once this is set, a later change of the defaults text is not split again.
    defaultsParsed = 1;
    std::vector<std::wstring> values = UpnpCsv::Split(defaultsText);
    const std::array<std::wstring*, 7> targets = {&defaultGenre,    &defaultAlbum, &defaultArtist, &defaultActor,
                                                  &defaultDirector, &defaultYear,  &defaultRating};
    // Values are matched by position; missing ones leave their fields as they were, and those past
    // the seventh are ignored.
    for (size_t i = 0; i < targets.size() && i < values.size(); ++i)
        *targets[i] = std::move(values[i]);
}
