#pragma once
// Building tag fixtures for the tag and playlist reader tests: ID3 tags and MP4 atom
// trees written byte by byte, small pictures, ffmpeg-made media files, and a sink
// that records a playlist's entries.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/playlists/PlaylistEntrySink.h"
#include "support/MediaTools.h"

namespace tag_test {

std::wstring Wide(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
std::string BigEndian32(std::uint32_t value);
std::string BigEndian64(std::uint64_t value);

// ID3v2.3: a frame with its 10-byte header, a text frame (encoding byte first), and
// the tag around frames with an unsynchronisation-free 4 x 7-bit size.
std::string Id3Frame(std::string_view id, std::string_view data);
std::string Id3TextFrame(std::string_view id, char encoding, std::string_view text);
std::string Id3Tag(std::string_view frames, char majorVersion = 3);
// A 128-byte ID3v1.1 tag.
std::string Id3v1Tag(std::string_view title, std::string_view artist, std::string_view album, std::string_view year,
                     int track, int genre);
// A few bytes of MPEG audio frames, so that a file is more than its tag.
std::string AudioBytes();

// MP4: an atom with a 32-bit size, one with a 64-bit size, a "data" value and an
// item holding one value; a file of ftyp, moov/udta/meta/ilst with the items, and
// whatever comes before moov.
std::string Atom(std::string_view type, std::string_view payload);
std::string LargeAtom(std::string_view type, std::string_view payload);
std::string DataAtom(std::uint32_t indicator, std::string_view value);
std::string Item(std::string_view type, std::uint32_t indicator, std::string_view value);
std::string Mp4File(std::string_view items, std::string_view beforeMoov = {});

// A filled picture encoded as "image/jpeg" or "image/png".
std::string Picture(int width, int height, bool png);
// The size of the picture in the stream (from its current position), or 0x0.
bool DecodedSize(IStream* stream, int* width, int* height);

using test_support::RunFfmpeg;

// Watches the allocations of the process while it lives and tells the largest one.
// Only AddressSanitizer builds can watch; elsewhere Available() is false.
class AllocationWatch {
public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    static bool Available();
    std::size_t Largest() const;
};

class RecordingSink final : public PlaylistEntrySink {
public:
    void AddEntry(std::wstring_view title, std::wstring_view path) override;
    void SetMovieSet(DWORD movieSet) override { this->movieSet = movieSet; }

    std::vector<PlaylistEntry> entries;
    DWORD movieSet = 0;
};

}  // namespace tag_test
