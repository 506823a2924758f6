/*
 * Builds small tag fixtures in memory, puts them on disk and drives a tag reader over them. The
 * byte builders nest: frames go into Id3Tag and items into Mp4File, and since a size field is
 * computed from the finished bytes inside it, contents have to be built from the inside out.
 * TagReaderFixture writes such bytes to one file of its temporary folder, calls the reader
 * function it was given and checks the resulting MediaInfo, partly through ExpectTags. Song files
 * made by ffmpeg take the other route, through MakeWithFfmpeg and MakeAndRead.
 */
#include "medialib/metadata/TagTestHelpers.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "platform/com/ComPtr.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"

namespace tag_test {

void WriteFile(const std::string& path, std::string_view bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // reader can open the file at once. Truncating matters because ReadBytes reuses one path: a
    // short fixture must not keep the tail of a longer one.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps line-end bytes as they are. A file that can't be opened yields an empty
    // string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string BigEndian32(std::uint32_t value)
{
    // The braces build the string from four characters, so zero bytes survive: 0x00000102 becomes
    // 00 00 01 02.
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string BigEndian64(std::uint64_t value)
{
    return BigEndian32(static_cast<std::uint32_t>(value >> 32)) + BigEndian32(static_cast<std::uint32_t>(value));
}

std::string Id3Frame(std::string_view id, std::string_view data)
{
    // The size counts the data only, not the 10-byte header, and is a plain 32-bit number whatever
    // version Id3Tag writes. The two zero bytes are the frame flags.
    return std::string(id) + BigEndian32(static_cast<std::uint32_t>(data.size())) + std::string(2, '\0')
        + std::string(data);
}

std::string Id3TextFrame(std::string_view id, char encoding, std::string_view text)
{
    // The encoding byte belongs to the data and so counts in the frame size: "Rock" gives a size
    // of 5.
    return Id3Frame(id, std::string(1, encoding) + std::string(text));
}

std::string Id3Tag(std::string_view frames, char majorVersion)
{
    const auto size = static_cast<std::uint32_t>(frames.size());
    std::string tag = {'I', 'D', '3', majorVersion, '\0', '\0'};
    // Each byte carries seven bits with the top bit clear, highest group first. A size of 300 is 2
    // x 128 + 44 and is written 00 00 02 2C. Sizes of 2^28 and more would lose their upper bits.
    for (int shift : {21, 14, 7, 0})
        tag.push_back(static_cast<char>((size >> shift) & 0x7F));
    return tag + std::string(frames);
}

std::string Id3v1Tag(std::string_view title, std::string_view artist, std::string_view album, std::string_view year,
                     int track, int genre)
{
    // Fixed-width field: longer text is cut and shorter text is padded with zeros, so "Blue" in 30
    // bytes is followed by 26 zero bytes.
    auto field = [](std::string_view text, std::size_t length) {
        std::string value(text.substr(0, length));
        value.resize(length, '\0');
        return value;
    };
    // The parts add up to 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1 = 128 bytes. The zero byte after
    // the 28-byte comment is what marks the next byte as a track number.
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field("", 28)
        + std::string(1, '\0') + std::string(1, static_cast<char>(track)) + std::string(1, static_cast<char>(genre));
}

std::string AudioBytes()
{
    // MPEG-1 layer III frame headers with silence; only their presence matters.
    std::string audio;
    for (int frame = 0; frame < 4; ++frame) {
        // The explicit length fixes the header at 4 bytes; with the 413 zeros a frame takes 417,
        // and the four together 1668.
        audio += std::string("\xFF\xFB\x90\x64", 4);
        audio += std::string(413, '\0');
    }
    return audio;
}

std::string Atom(std::string_view type, std::string_view payload)
{
    // The size includes the 8 bytes of size and type, so an empty payload gives 8. The type must
    // be four characters long for that to hold.
    return BigEndian32(static_cast<std::uint32_t>(payload.size() + 8)) + std::string(type) + std::string(payload);
}

std::string LargeAtom(std::string_view type, std::string_view payload)
{
    // A 32-bit size of 1 tells the reader that the real size follows the type as 64 bits. The
    // header is then 16 bytes, which that size includes.
    return BigEndian32(1) + std::string(type) + BigEndian64(payload.size() + 16) + std::string(payload);
}

std::string DataAtom(std::uint32_t indicator, std::string_view value)
{
    // The zero word fills the locale slot after the type indicator, so the value starts 16 bytes
    // into the atom.
    return Atom("data", BigEndian32(indicator) + BigEndian32(0) + std::string(value));
}

std::string Item(std::string_view type, std::uint32_t indicator, std::string_view value)
{
    return Atom(type, DataAtom(indicator, value));
}

std::string Mp4File(std::string_view items, std::string_view beforeMoov)
{
    const std::string handler = Atom("hdlr", std::string(8, '\0') + "mdirappl" + std::string(9, '\0'));
    // Unlike the plain containers around it, "meta" has four bytes of version and flags before its
    // first child; a reader that doesn't skip them misreads the handler's size.
    const std::string meta = Atom("meta", std::string(4, '\0') + handler + Atom("ilst", items));
    // The bytes of beforeMoov go in unchanged, so they need to be whole atoms if a reader is to
    // step over them to "moov".
    return Atom("ftyp", "M4A " + BigEndian32(0) + "M4A mp42isom") + std::string(beforeMoov)
        + Atom("moov", Atom("udta", meta));
}

std::string Picture(int width, int height, bool png)
{
    std::unique_ptr<Bitmap> bitmap;
    if (FAILED(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap)))
        return {};
    BitmapData data;
    if (SUCCEEDED(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data))) {
        for (unsigned y = 0; y < data.Height; ++y) {
            // Rows lie Stride bytes apart, so the offset is taken on a byte pointer before the
            // cast to pixels.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(data.Scan0) + y * data.Stride);
            for (unsigned x = 0; x < data.Width; ++x)
                row[x] = 0xFF2080C0;
        }
        // Ends the direct access to the pixels, which has to happen before Save encodes the
        // bitmap.
        bitmap->UnlockBits(&data);
    }
    ComPtr<IStream> stream;
    // TRUE ties the memory block to the stream: it is freed with the last reference.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()))
        || FAILED(bitmap->Save(stream.Get(), png ? CLSID_PngEncoder : CLSID_JpegEncoder)))
        return {};
    // Leaving out the name spares an allocation that the caller would have to free; only the size
    // is needed.
    STATSTG statistics{};
    stream->Stat(&statistics, STATFLAG_NONAME);
    // Encoding moved the stream position, so it is rewound to read from the first byte.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    std::string bytes(statistics.cbSize.QuadPart, '\0');
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    bytes.resize(read);
    return bytes;
}

bool DecodedSize(IStream* stream, int* width, int* height)
{
    std::unique_ptr<Bitmap> bitmap;
    // On a null stream or undecodable data both outputs stay untouched, so callers set them
    // beforehand.
    if (!stream || FAILED(Bitmap::FromStream(stream, &bitmap)))
        return false;
    *width = bitmap->GetWidth();
    *height = bitmap->GetHeight();
    return true;
}

bool MakeWithFfmpeg(const std::string& path, const FfmpegFile& file)
{
    std::string arguments = "-f lavfi -i sine=duration=" + file.seconds;
    // The tone is input 0 and the picture input 1, hence the two maps. Copying the video stream
    // embeds the picture without encoding it again.
    if (!file.cover.empty())
        arguments += " -i " + file.cover + " -map 0:a -map 1:v -c:v copy";
    // ffmpeg applies options to the next file named, so the encoding and tags must follow the
    // inputs and precede the output path. The values are quoted because some contain spaces, such
    // as "Queen / David Bowie".
    arguments += " " + file.encoding;
    for (const auto& [name, value] : file.tags)
        arguments += " -metadata " + name + "='" + value + "'";
    return RunFfmpeg(arguments + " " + path);
}

void ExpectTags(const MediaInfo& info, const ExpectedTags& expected)
{
    // Generic because the fields differ in type. An unset optional skips the field, while one
    // holding an empty string still demands an empty field.
    const auto compare = [](const char* field, const auto& actual, const auto& wanted) {
        if (wanted) {
            EXPECT_EQ(actual, *wanted) << field;
        }
    };
    compare("title", info.title, expected.title);
    compare("titleFromName", info.titleFromName, expected.titleFromName);
    compare("artists", info.artists, expected.artists);
    compare("album", info.album, expected.album);
    compare("date", info.date, expected.date);
    compare("genre", info.genre, expected.genre);
    compare("originalTrackNumber", info.originalTrackNumber, expected.originalTrackNumber);
}

std::vector<std::pair<std::string, std::string>> SongTags(const std::string& title, const std::string& date)
{
    // SongFields holds the outcome of reading these values, so the two must be changed together.
    return {{"title", title},       {"artist", "Queen / David Bowie"},
            {"album", "Hot Space"}, {"date", date},
            {"genre", "Rock"},      {"track", "3/12"}};
}

ExpectedTags SongFields(const std::wstring& title, const std::wstring& date)
{
    return {.title = title,
            .titleFromName = 1,
            .artists = std::vector<std::wstring>{L"David Bowie", L"Queen"},
            .album = L"Hot Space",
            .date = date,
            .genre = L"Rock",
            .originalTrackNumber = L"3"};
}

void ExpectEmbeddedJpeg(const ResourceInfo& art, const std::wstring& path, int width, int height)
{
    EXPECT_EQ(art.path, path);
    EXPECT_EQ(art.mimeType, L"image/jpeg");
    EXPECT_EQ(art.kind, 5u);
    EXPECT_TRUE(art.resolved);
    int decodedWidth = 0;
    int decodedHeight = 0;
    // Stops this function when the picture can't be decoded, since the size checks below would
    // mean nothing.
    ASSERT_TRUE(DecodedSize(art.pictureStream.Get(), &decodedWidth, &decodedHeight));
    EXPECT_EQ(decodedWidth, width);
    EXPECT_EQ(decodedHeight, height);
}

TagReaderFixture::TagReaderFixture(ReadFunction read, std::string fileName)
        : read_(read),
          fileName_(std::move(fileName))
{}

std::string TagReaderFixture::CoverFile(int width, int height, bool png) const
{
    const std::string path = File(png ? "cover.png" : "cover.jpg");
    WriteFile(path, Picture(width, height, png));
    return path;
}

int TagReaderFixture::Read(const std::string& path, MediaInfo& info, int* busy) const
{
    // Stands in when the caller doesn't ask for the flag, so the reader gets a valid pointer
    // either way.
    int ownBusy = 0;
    return read_(Utf8ToWide(path), &info, busy ? busy : &ownBusy);
}

void TagReaderFixture::MakeAndRead(const std::string& path, const FfmpegFile& file, MediaInfo& info) const
{
    // A failed ffmpeg run ends the function here and leaves info untouched.
    ASSERT_TRUE(MakeWithFfmpeg(path, file));
    int busy = 0;
    EXPECT_EQ(Read(path, info, &busy), 1);
    EXPECT_EQ(busy, 0);
}

int TagReaderFixture::ReadBytes(const std::string& bytes, MediaInfo& info, int* busy) const
{
    const std::string path = File(fileName_);
    WriteFile(path, bytes);
    return Read(path, info, busy);
}

void TagReaderFixture::ExpectFieldCases(const std::vector<FieldCase>& cases,
                                        const std::function<std::string(const std::string& tag)>& bytesOf,
                                        const ExpectedTags& always) const
{
    for (const FieldCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A new record per row keeps one row's fields from reaching the next; only the tested
        // field is preset.
        MediaInfo info;
        info.*test.field = test.before;
        EXPECT_EQ(ReadBytes(bytesOf(test.tag), info), 1);
        ExpectTags(info, always);
        EXPECT_EQ(info.*test.field, test.expected);
    }
}

void TagReaderFixture::ExpectPrefixesReadSafely(const std::string& whole) const
{
    // With no bytes the loop below would not run and the test would pass without reading anything.
    ASSERT_FALSE(whole.empty());
    // Starts with an empty file and never reaches the whole input: 200 bytes give prefixes of 0,
    // 97 and 194.
    for (std::size_t length = 0; length < whole.size(); length += 97) {
        SCOPED_TRACE(length);
        MediaInfo info;
        int busy = 0;
        const int result = ReadBytes(whole.substr(0, length), info, &busy);
        EXPECT_TRUE(result == 0 || result == 1);
        EXPECT_EQ(busy, 0);
    }
}

void RecordingSink::AddEntry(std::wstring_view title, std::wstring_view path)
{
    // Copies both views into owned strings, so the entries outlast the text the playlist reader
    // passes in.
    entries.push_back(PlaylistEntry{std::wstring(title), std::wstring(path)});
}

} // namespace tag_test
