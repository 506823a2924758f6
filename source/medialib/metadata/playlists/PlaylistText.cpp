/*
 * Holds the steps from raw playlist bytes to a finished entry. Lines are read byte by byte and
 * stay as bytes until they are converted to wide text. An entry then gets a title and an absolute
 * path just before it reaches the sink.
 */
#include "medialib/metadata/playlists/PlaylistText.h"

#include <algorithm>

#include "common/TextEncoders.h"
#include "common/UrlScheme.h"
#include "medialib/metadata/playlists/PlaylistEntrySink.h"
#include "platform/com/AsciiCase.h"

namespace {

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

} // namespace

bool ReadTextLine(IStream* stream, std::string& line)
{
    line.clear();
    bool readAny = false;
    for (;;) {
        char byte = 0;
        ULONG read = 0;
        // A failed read ends the text like the end of the stream; a last line without a line feed
        // is still returned.
        if (FAILED(stream->Read(&byte, 1, &read)) || read == 0)
            return readAny;
        readAny = true;
        if (byte == '\n')
            return true;
        if (byte == '\r')
            continue;
        // At most 2083 bytes are kept; byte 2084 and those after it each replace the last one.
        if (line.size() < kPlaylistLineBuffer - 1)
            line.push_back(byte);
        else
            line.back() = byte;
    }
}

bool ReadNonEmptyLine(IStream* stream, std::string& line)
{
    while (ReadTextLine(stream, line)) {
        if (!line.empty())
            return true;
    }
    return false;
}

bool RewindStream(IStream* stream)
{
    return SUCCEEDED(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr));
}

std::wstring LineText(std::string_view line)
{
    // Copied because the conversion takes a C string and the view need not end in a NUL.
    const std::string text(line.substr(0, line.find('\0')));
    std::wstring wide;
    Utf8ToWide(text.c_str(), wide);
    return wide;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of a shorter text, which then differs from the prefix in length.
    return EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

void SplitPathTail(std::wstring_view path, std::wstring& title)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    std::wstring_view tail = separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    // Only the last point counts: "music/a.b.mp3" gives "a.b".
    if (const std::size_t point = tail.rfind(L'.'); point != std::wstring_view::npos)
        tail = tail.substr(0, point);
    title.assign(tail);
}

std::wstring MakePlaylistPathAbsolute(std::wstring_view folder, std::wstring_view path)
{
    // Tested before the slashes are changed, so a URL keeps its backslashes.
    if (HasUrlScheme(path))
        return std::wstring(path);
    std::wstring local(path);
    std::replace(local.begin(), local.end(), L'\\', L'/');
    const bool driveLetter = local.size() >= 2 && IsAsciiLetter(local[0]) && local[1] == L':';
    if (local.starts_with(L'/') || driveLetter)
        return local;
    // Joined without resolving "..": folder "/music/" and "..\x\b.mp3" give "/music/../x/b.mp3".
    return std::wstring(folder) + local;
}

void AddPlaylistEntry(PlaylistEntrySink& sink, std::wstring_view folder, std::wstring_view title,
                      std::wstring_view path)
{
    // An entry without a path would name the playlist's own folder.
    if (path.empty())
        return;
    std::wstring tail;
    if (title.empty()) {
        SplitPathTail(path, tail);
        // title now views tail, which is declared outside the block so that it lives until
        // AddEntry.
        title = tail;
    }
    sink.AddEntry(title, MakePlaylistPathAbsolute(folder, path));
}
