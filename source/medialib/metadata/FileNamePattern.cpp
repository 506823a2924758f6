/*
 * Fills media details from a name by matching it against a pattern of field letters and literal
 * characters. Apply moves through both from left to right, cuts out a value for each letter and
 * passes it to Fill, which picks the field by letter and scan type. Fields that already hold
 * something are kept, so the name only fills gaps.
 */
#include "medialib/metadata/FileNamePattern.h"

#include <cstdio>
#include <string>

#include "idl/MediaScanPathType.h"
#include "medialib/didl/DidlValueText.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/ScanFolderPatterns.h"

namespace {

std::wstring_view TrimSpaces(std::wstring_view text)
{
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

bool IsArtistScanType(int scanType)
{
    return scanType == msptMusic || scanType == msptOtherAudio || scanType == msptMusicVideo;
}

void FillOnce(std::wstring& field, std::wstring_view value)
{
    if (field.empty())
        field = value;
}

void FillFirstEntry(std::vector<std::wstring>& list, std::wstring_view value)
{
    if (list.empty())
        list.emplace_back(value);
}

void Fill(wchar_t letter, std::wstring_view value, int scanType, MediaInfo* info)
{
    switch (letter) {
    case L'g':
        if (scanType != msptPicture)
            FillOnce(info->genre, value);
        break;
    case L's':
        if (IsArtistScanType(scanType))
            FillFirstEntry(info->artists, value);
        break;
    case L'a':
        FillOnce(info->album, value);
        break;
    case L'c':
        if (scanType == msptMovie)
            FillFirstEntry(info->actors, value);
        break;
    case L'd':
        if (scanType == msptMovie)
            FillFirstEntry(info->directors, value);
        break;
    case L't':
        if (info->title.empty()) {
            info->title = value;
            info->titleFromName = 1;
        }
        break;
    case L'k':
        if (scanType == msptMusic && info->originalTrackNumber.empty()) {
            // Zero counts as no track. Writing the parsed number back drops leading zeros.
            if (const int track = ParseDidlInt(value))
                info->originalTrackNumber = std::to_wstring(track);
        }
        break;
    case L'y':
        if (info->date.empty()) {
            if (const int year = ParseDidlInt(value)) {
                wchar_t date[32];
                std::swprintf(date, std::size(date), L"%04d-01-01", year);
                info->date = date;
            }
        }
        break;
    default:
        break;
    }
}

} // namespace

void FileNamePattern::Apply(std::wstring_view pattern, std::wstring_view name, int scanType, MediaInfo* info)
{
    size_t position = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        if (!IsPatternLetter(c)) {
            // A mismatch ends the matching, but fields filled by earlier letters stay filled.
            if (position >= name.size() || name[position] != c)
                return;
            ++position;
            continue;
        }
        size_t end = name.size();
        if (i + 1 < pattern.size()) {
            // The last letter takes the rest of the name; others stop at the next literal, or at a
            // space when another letter follows. "kt" splits "07 Blue" into 07 and Blue.
            const wchar_t delimiter = IsPatternLetter(pattern[i + 1]) ? L' ' : pattern[i + 1];
            end = name.find(delimiter, position);
            if (end == std::wstring_view::npos)
                return;
        }
        const std::wstring_view value = TrimSpaces(name.substr(position, end - position));
        if (!value.empty())
            Fill(c, value, scanType, info);
        // Stays on the delimiter, so the next round can match it as a literal.
        position = end;
    }
}
