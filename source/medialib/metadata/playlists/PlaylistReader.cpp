/*
 * Chooses a format reader from two tables and runs it on a stream. A MIME type is tried first and
 * the extension second, and the readers share one signature so that either table can name them. A
 * file is first buffered whole, then goes down the same path with its extension alone, its entries
 * landing in the caller's vector through a small sink. The MIME type queries use the same row
 * matching, so they agree with the choice made when reading.
 */
#include "medialib/metadata/playlists/PlaylistReader.h"

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagFile.h"
#include "medialib/metadata/playlists/AsxReader.h"
#include "medialib/metadata/playlists/PlaylistEntrySink.h"
#include "medialib/metadata/playlists/TextPlaylistReaders.h"
#include "medialib/metadata/playlists/XmlPlaylistReaders.h"
#include "medialib/store/paths/PathSplit.h"
#include "platform/com/AsciiCase.h"
#include "platform/com/ComPtr.h"
#include "platform/com/MemoryStream.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <new>
#include <vector>

namespace {

// Playlists are read whole into memory: the line readers take one byte at a time,
// which straight from the file would be one system call per byte.
constexpr std::size_t kMaxPlaylistBytes = 64u << 20;

bool ReadWholeFile(int descriptor, std::vector<BYTE>& bytes)
{
    BYTE buffer[65536];
    for (;;) {
        // A read may return fewer bytes than asked for, so only a count of 0 means the end of the
        // file.
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count == 0)
            return true;
        if (count < 0) {
            // A signal interrupted the read before any data came; trying again loses nothing.
            if (errno == EINTR)
                continue;
            return false;
        }
        // Checked before the insert, so the buffer holds at most 64 MiB (67108864 bytes); a larger
        // file is refused, not cut short.
        if (bytes.size() + static_cast<std::size_t>(count) > kMaxPlaylistBytes)
            return false;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
}

using FormatReader = int (*)(IStream* stream, std::wstring_view folder, bool utf8, PlaylistEntrySink& sink);

// Adapts a reader that takes no charset choice to the common signature by dropping the flag. The
// reader is a template argument, so each format gets its own plain function for the tables.
template <int (*Read)(IStream*, std::wstring_view, PlaylistEntrySink&)>
int WithoutCharset(IStream* stream, std::wstring_view folder, bool, PlaylistEntrySink& sink)
{
    return Read(stream, folder, sink);
}

// Drops the folder, because ASX targets are handed on as written.
int ReadAsx(IStream* stream, std::wstring_view, bool utf8, PlaylistEntrySink& sink)
{
    return AsxReader::Read(stream, sink, utf8);
}

constexpr FormatReader kAsx = ReadAsx;
constexpr FormatReader kM3u = WithoutCharset<PlaylistFormats::ReadM3u>;
constexpr FormatReader kPls = WithoutCharset<PlaylistFormats::ReadPls>;
constexpr FormatReader kRam = WithoutCharset<PlaylistFormats::ReadRam>;
constexpr FormatReader kWpl = WithoutCharset<PlaylistFormats::ReadWpl>;
constexpr FormatReader kB4s = WithoutCharset<PlaylistFormats::ReadB4s>;
constexpr FormatReader kZpl = WithoutCharset<PlaylistFormats::ReadZpl>;
constexpr FormatReader kLst = WithoutCharset<PlaylistFormats::ReadLst>;

struct MimeRow {
    std::wstring_view mimeType;
    FormatReader reader;
    // A row with the flag matches only exactly and reads the text as UTF-8.
    bool utf8;
};

// Searched from the top. Rows with parameters accept the plain type followed by ";", so they would
// also accept "; charset=utf-8"; the exact UTF-8 row therefore has to stand before its plain row.
constexpr std::array<MimeRow, 18> kMimeTable = {{
    {L"video/x-ms-asf; charset=utf-8", kAsx, true},
    {L"video/x-ms-asf", kAsx, false},
    {L"audio/x-ms-asf; charset=utf-8", kAsx, true},
    {L"audio/x-ms-asf", kAsx, false},
    {L"video/x-ms-asf-plugin; charset=utf-8", kAsx, true},
    {L"video/x-ms-asf-plugin", kAsx, false},
    {L"audio/x-ms-asf-plugin; charset=utf-8", kAsx, true},
    {L"audio/x-ms-asf-plugin", kAsx, false},
    {L"audio/x-ms-wax; charset=utf-8", kAsx, true},
    {L"audio/x-ms-wax", kAsx, false},
    {L"video/x-ms-wvx; charset=utf-8", kAsx, true},
    {L"video/x-ms-wvx", kAsx, false},
    {L"video/x-ms-wmx; charset=utf-8", kAsx, true},
    {L"video/x-ms-wmx", kAsx, false},
    {L"audio/mpegurl", kM3u, false},
    {L"audio/x-scpls", kPls, false},
    {L"audio/x-pn-realaudio", kRam, false},
    {L"application/vnd.ms-wpl", kWpl, false},
}};

struct ExtensionRow {
    std::wstring_view extension;
    FormatReader reader;
};

// Extensions include the dot and are compared without regard to ASCII case. None of these rows
// asks for UTF-8.
constexpr std::array<ExtensionRow, 11> kExtensionTable = {{
    {L".m3u", kM3u},
    {L".ram", kRam},
    {L".b4s", kB4s},
    {L".pls", kPls},
    {L".zpl", kZpl},
    {L".wpl", kWpl},
    {L".asx", kAsx},
    {L".wax", kAsx},
    {L".wvx", kAsx},
    {L".wmx", kAsx},
    {L".lst", kLst},
}};

bool RowMatches(const MimeRow& row, std::wstring_view mimeType)
{
    if (EqualsIgnoringAsciiCase(mimeType, row.mimeType))
        return true;
    // The size test comes first, so that the index stays inside the text. "audio/mpegurl; x=1"
    // matches the "audio/mpegurl" row, while "video/x-ms-asf-plugin" does not match
    // "video/x-ms-asf", since "-" follows where ";" is needed.
    return !row.utf8 && mimeType.size() > row.mimeType.size() && mimeType[row.mimeType.size()] == L';'
        && EqualsIgnoringAsciiCase(mimeType.substr(0, row.mimeType.size()), row.mimeType);
}

const MimeRow* FindMimeRow(std::wstring_view mimeType)
{
    for (const MimeRow& row : kMimeTable) {
        if (RowMatches(row, mimeType))
            return &row;
    }
    return nullptr;
}

// Collects what a reader finds in the caller's variables. It holds references, so both must
// outlive it; entries are appended to what is there, and movieSet changes only if the reader
// reports one.
class EntryListSink final : public PlaylistEntrySink {
public:
    EntryListSink(std::vector<PlaylistEntry>& entries, DWORD& movieSet) : entries_(entries), movieSet_(movieSet) {}

    void AddEntry(std::wstring_view title, std::wstring_view path) override
    {
        entries_.push_back(PlaylistEntry{std::wstring(title), std::wstring(path)});
    }
    void SetMovieSet(DWORD movieSet) override { movieSet_ = movieSet; }

private:
    std::vector<PlaylistEntry>& entries_;
    DWORD& movieSet_;
};

} // namespace

int PlaylistReader::ReadStream(std::wstring_view extension, std::wstring_view folder, IStream* stream,
                               const wchar_t* mimeType, PlaylistEntrySink& sink)
{
    // An unknown MIME type is no failure: the choice falls through to the extension.
    if (mimeType) {
        if (const MimeRow* row = FindMimeRow(mimeType))
            return row->reader(stream, folder, row->utf8, sink);
    }
    for (const ExtensionRow& row : kExtensionTable) {
        if (EqualsIgnoringAsciiCase(extension, row.extension))
            return row.reader(stream, folder, false, sink);
    }
    // Nothing was added, yet this is not reported as a read failure.
    return 1;
}

int PlaylistReader::ReadFile(const std::wstring& path, std::vector<PlaylistEntry>& entries, DWORD& movieSet, int* busy)
{
    UniqueFd file = OpenTagFile(path, busy);
    if (!file)
        return 0;
    std::vector<BYTE> bytes;
    try {
        if (!ReadWholeFile(file.Get(), bytes))
            return 0;
    } catch (const std::bad_alloc&) {
        // Running out of memory while buffering counts as a file that cannot be read.
        return 0;
    }
    ComPtr<IStream> stream;
    if (FAILED(MemoryStream::Create(std::move(bytes), &stream)))
        return 0;
    const PathParts parts = SplitPath(path);
    EntryListSink sink(entries, movieSet);
    // No MIME type is known for a file, so the extension decides and an ASX file is read as
    // Latin-1. Drive and folder together form the prefix for relative entries.
    return ReadStream(parts.extension, parts.drive + parts.folder, stream.Get(), nullptr, sink);
}

bool IsAsxMimeType(std::wstring_view mimeType)
{
    const MimeRow* row = FindMimeRow(mimeType);
    // All the ASX rows share this one function pointer, so comparing it identifies the format
    // without a second list of types.
    return row && row->reader == kAsx;
}

bool IsPlaylistMimeType(std::wstring_view mimeType)
{
    return FindMimeRow(mimeType) != nullptr;
}
