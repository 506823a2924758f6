/*
 * Runs one fuzz input through the tag and playlist readers and hands back their raw results. Tag
 * inputs are wrapped in a memory file whose path goes to each reader in turn, while playlist
 * inputs are read straight from a memory stream. Records, texts and playlist entries are thrown
 * away on return, so only the return codes are left to check.
 */
#include "medialib/metadata/FuzzInputHelpers.h"

#include <string>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagReader.h"
#include "medialib/metadata/playlists/PlaylistEntrySink.h"
#include "medialib/metadata/playlists/PlaylistReader.h"
#include "medialib/metadata/tags/ApeTagReader.h"
#include "medialib/metadata/tags/DvrMsTagReader.h"
#include "medialib/metadata/tags/ExifReader.h"
#include "medialib/metadata/tags/FlacTagReader.h"
#include "medialib/metadata/tags/Id3TagReader.h"
#include "medialib/metadata/tags/Mp4TagReader.h"
#include "medialib/metadata/tags/OggTagReader.h"
#include "medialib/metadata/tags/WmaTagReader.h"
#include "platform/com/ComPtr.h"
#include "platform/com/MemoryStream.h"
#include "support/FuzzFiles.h"

namespace fuzz_input {

namespace {

// Takes every entry into strings of its own, so that a bad view shows up.
class CopyingSink final : public PlaylistEntrySink {
public:
    void AddEntry(std::wstring_view title, std::wstring_view path) override
    {
        // Both views are read to their last character here. Assigning drops the previous entry, so
        // the sink holds one entry however many a playlist lists.
        last_.assign(title);
        last_.append(path);
    }
    void SetMovieSet(DWORD) override {}

private:
    std::wstring last_;
};

} // namespace

int ReadId3(std::span<const std::uint8_t> input)
{
    const FuzzMemoryFile file(input);
    MediaInfo info;
    int busy = 0;
    return Id3TagReader::Read(file.Path(), &info, &busy);
}

int ReadMp4(std::span<const std::uint8_t> input)
{
    const FuzzMemoryFile file(input);
    MediaInfo info;
    int busy = 0;
    const int result = Mp4TagReader::Read(file.Path(), &info, &busy);
    // Runs for its parse alone: its answer is dropped, and the read's result was saved first.
    Mp4HasAccountIdAtom(file.Path());
    return result;
}

std::vector<int> ReadAsf(std::span<const std::uint8_t> input)
{
    const FuzzMemoryFile file(input);
    int busy = 0;
    MediaInfo windowsMedia;
    WmaTagReader reader;
    const int read = reader.Read(file.Path(), &windowsMedia, &busy);
    // The first reader is closed before the second one opens the same path.
    reader.Close();
    // A record of its own, so no field from the first read reaches the second reader.
    MediaInfo recording;
    return {read, DvrMsTagReader::Read(file.Path(), &recording, &busy)};
}

std::vector<int> ReadVorbisApe(std::span<const std::uint8_t> input)
{
    const FuzzMemoryFile file(input);
    std::vector<int> results;
    // The three functions need one common signature, or the type of the list cannot be deduced.
    for (auto read : {OggTagReader::Read, FlacTagReader::Read, ApeTagReader::Read}) {
        MediaInfo info;
        int busy = 0;
        results.push_back(read(file.Path(), &info, &busy));
    }
    return results;
}

int ReadExif(std::span<const std::uint8_t> input)
{
    const FuzzMemoryFile file(input);
    std::wstring dateTime;
    std::wstring description;
    int busy = 0;
    return TagReader::Readers().exif(file.Path(), &dateTime, &description, &busy);
}

std::vector<int> ReadPlaylists(std::span<const std::uint8_t> input)
{
    ComPtr<IStream> stream;
    // A stream that cannot be made gives an empty list, not a list of failures, so a caller has to
    // check the size.
    if (FAILED(MemoryStream::CreateBorrowed(input, stream.GetAddressOf())))
        return {};
    std::vector<int> results;
    CopyingSink sink;
    for (const wchar_t* extension : {L".m3u", L".ram", L".pls", L".b4s", L".zpl", L".wpl", L".lst", L".asx"})
        results.push_back(PlaylistReader::ReadStream(extension, L"/fuzz/", stream.Get(), nullptr, sink));
    // Adds the ninth result after the eight above. This run alone names a MIME type; the others
    // pass null.
    results.push_back(
        PlaylistReader::ReadStream(L".asx", L"/fuzz/", stream.Get(), L"video/x-ms-asf; charset=utf-8", sink));
    return results;
}

} // namespace fuzz_input
