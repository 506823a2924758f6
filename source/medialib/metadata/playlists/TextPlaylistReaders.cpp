/*
 * Turns line-based playlist streams into titles and paths that AddPlaylistEntry passes to the sink
 * along with the playlist's folder. Each reader rewinds the stream and then pulls lines through
 * ReadNonEmptyLine into one string that is overwritten on every call, so text needed later is
 * copied out first. ReadM3u hands over to the plain or the extended reader on the strength of the
 * first line, and RAM and ZPL are read in one pass. ReadPls needs two passes, one to find the
 * entry count and one to group the numbered lines into entries.
 */
#include "medialib/metadata/playlists/TextPlaylistReaders.h"

#include <string>

#include "common/UpnpValue.h"
#include "medialib/metadata/playlists/PlaylistEntrySink.h"
#include "medialib/metadata/playlists/PlaylistText.h"
#include "platform/com/AsciiCase.h"

namespace {

// Only the start of the line is compared, so text after the marker does not matter.
bool IsMovieSetLine(std::string_view line)
{
    return StartsWithIgnoringCase(line, "#MOVIESET");
}

void ReadPlainM3u(IStream* stream, std::string& line, std::wstring_view folder, PlaylistEntrySink& sink)
{
    // The caller has already read the first line, and in a plain list that may be a path, so it is
    // handled before the next read.
    do {
        // This test has to come before the '#' test, which would otherwise drop the marker as a
        // comment.
        if (IsMovieSetLine(line))
            sink.SetMovieSet(1);
        else if (!line.starts_with('#'))
            AddPlaylistEntry(sink, folder, {}, LineText(line));
    } while (ReadNonEmptyLine(stream, line));
}

// Each "#EXTINF:" line gives the title of the path on the line after it; a path
// without one is skipped.
void ReadExtendedM3u(IStream* stream, std::string& line, std::wstring_view folder, PlaylistEntrySink& sink)
{
    // On entry `line` still holds the "#EXTM3U" header; reading first discards it.
    while (ReadNonEmptyLine(stream, line)) {
        if (IsMovieSetLine(line)) {
            sink.SetMovieSet(1);
        } else if (line.starts_with("#EXTINF:")) {
            // The title starts after the first comma, so "#EXTINF:123,One, Two" gives "One, Two".
            // Without a comma the title is empty, but the path is still added.
            const std::size_t comma = line.find(',');
            const std::wstring title = comma == std::string::npos ? std::wstring() : LineText(line.substr(comma + 1));
            // This overwrites the "#EXTINF:" line, which is why the title was copied out above. If
            // the stream ends here, the title is dropped.
            if (!ReadNonEmptyLine(stream, line))
                return;
            AddPlaylistEntry(sink, folder, title, LineText(line));
        }
    }
}

// The number of the entry that a PLS line "<key><number>=<value>" belongs to, with
// the key and the value; false for a line without "=" or without a number before it
// ("NumberOfEntries=", "Version="), which belongs to no entry.
bool SplitPlsLine(std::string_view line, LONG& number, std::string_view& key, std::string_view& value)
{
    // The first "=" splits the line, so a value may itself contain one: "File1=a=b.mp3" has the
    // value "a=b.mp3".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    // Walks back from the "=" over the digits. For "File12=a.mp3", `equals` is 6 and `digits`
    // stops at 4, which gives key "File", number 12 and value "a.mp3".
    std::size_t digits = equals;
    while (digits > 0 && line[digits - 1] >= '0' && line[digits - 1] <= '9')
        --digits;
    if (digits == equals)
        return false;
    const std::string number8(line.substr(digits, equals - digits));
    number = UpnpValue::ParseLong(std::wstring(number8.begin(), number8.end()));
    // Key and value are views into the caller's line and must be used before the next line is read
    // into it.
    key = line.substr(0, digits);
    value = line.substr(equals + 1);
    return true;
}

// The PLS entry being collected. The flags are separate from the strings so that the first path or
// title line counts even when its value is empty.
struct PlsEntry {
    std::wstring path;
    std::wstring title;
    bool hasPath = false;
    bool hasTitle = false;
};

// An entry without a path is dropped. This covers a number that has only a title, and the blank
// entry that exists before any line has been accepted.
void AddPlsEntry(const PlsEntry& entry, std::wstring_view folder, PlaylistEntrySink& sink)
{
    if (!entry.path.empty())
        AddPlaylistEntry(sink, folder, entry.title, entry.path);
}

} // namespace

int PlaylistFormats::ReadM3u(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink)
{
    if (!RewindStream(stream))
        return 0;
    std::string line;
    // A stream without any non-empty line is a valid, empty playlist.
    if (!ReadNonEmptyLine(stream, line))
        return 1;
    if (StartsWithIgnoringCase(line, "#EXTM3U"))
        ReadExtendedM3u(stream, line, folder, sink);
    else
        ReadPlainM3u(stream, line, folder, sink);
    return 1;
}

int PlaylistFormats::ReadRam(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink)
{
    if (!RewindStream(stream))
        return 0;
    std::string line;
    if (!ReadNonEmptyLine(stream, line))
        return 1;
    // A RealMedia file, not a playlist.
    if (line.starts_with(".RMF"))
        return 0;
    // The first line was read for the signature test and may already be an entry, so the loop body
    // runs before the next read.
    do {
        if (!line.starts_with("--"))
            AddPlaylistEntry(sink, folder, {}, LineText(line));
    } while (ReadNonEmptyLine(stream, line));
    return 1;
}

int PlaylistFormats::ReadPls(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink)
{
    if (!RewindStream(stream))
        return 0;
    std::string line;
    if (!ReadNonEmptyLine(stream, line) || !StartsWithIgnoringCase(line, "[playlist]"))
        return 1;
    LONG count = 0;
    // First pass: the count may stand after the entries, so it is looked for through the whole
    // stream before any entry is read.
    while (ReadNonEmptyLine(stream, line)) {
        if (StartsWithIgnoringCase(line, "numberofentries=")) {
            // 16 is the length of "numberofentries=".
            count = UpnpValue::ParseLong(LineText(line.substr(16)));
            break;
        }
    }
    // A missing count leaves 0 here, so such a list adds nothing, yet still returns 1.
    if (count < 1)
        return 1;

    if (!RewindStream(stream))
        return 0;
    // Skips the "[playlist]" line, which the first pass has already checked.
    ReadNonEmptyLine(stream, line);
    // Lines are grouped by the number before their "="; a line of a later entry ends
    // the current one, and lines of entries already passed are dropped.
    LONG current = 1;
    PlsEntry entry;
    while (ReadNonEmptyLine(stream, line)) {
        LONG number = 0;
        std::string_view key;
        std::string_view value;
        // `current` starts at 1, so number 0 is dropped as well. With a count of 2, the lines
        // File1, File2, Title1, File3 add entry 1 at File2, ignore the late Title1, add entry 2 at
        // File3 and stop.
        if (!SplitPlsLine(line, number, key, value) || number < current)
            continue;
        if (number > current) {
            AddPlsEntry(entry, folder, sink);
            entry = PlsEntry();
            // Tested after the finished entry has been added, so the last entry within the count
            // is not lost.
            if (number > count)
                return 1;
            current = number;
        }
        if (EqualsIgnoringAsciiCase(key, "File") && !entry.hasPath) {
            entry.path = LineText(value);
            entry.hasPath = true;
        } else if (EqualsIgnoringAsciiCase(key, "Title") && !entry.hasTitle) {
            entry.title = LineText(value);
            entry.hasTitle = true;
        }
    }
    // No later number ends the last entry, so it is added once the stream runs out.
    AddPlsEntry(entry, folder, sink);
    return 1;
}

int PlaylistFormats::ReadZpl(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink)
{
    if (!RewindStream(stream))
        return 0;
    std::string line;
    std::wstring title;
    std::wstring path;
    while (ReadNonEmptyLine(stream, line)) {
        // "TT=" and "NM=" only remember their values, a repeated one replacing the earlier; the
        // "BR!" line is what adds the entry.
        if (line.starts_with("TT=")) {
            title = LineText(line.substr(3));
        } else if (line.starts_with("NM=")) {
            path = LineText(line.substr(3));
        } else if (line == "BR!") {
            if (!path.empty())
                AddPlaylistEntry(sink, folder, title, path);
            // Both are cleared even when no path was present, so a title cannot carry over to the
            // next block.
            title.clear();
            path.clear();
        }
    }
    return 1;
}
