// The real scanner imports one small tagged tree (two albums with art, a playlist, a
// picture, an import script that changes titles) into a fresh library; every object,
// written as DIDL-Lite with all its properties, and every picture the library refers
// to or caches must equal the expected file. With LUMARO_WRITE_GOLDEN set the run
// rewrites the file instead, to record a deliberate change.
#include <gtest/gtest.h>

#include "LumaroMediaScan/ScanImportHelpers.h"
#include "idl/MediaScanPathType.h"
#include "medialib/didl/DidlWriter.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/Stream.h"
#include "platform/crypto/Md5.h"
#include "platform/gfx/ImageDecoder.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/ScannerLauncher.h"
#include "support/TemporaryFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace scan_test;
namespace fs = std::filesystem;

const char* const kGoldenLibraryFile = LUMARO_FIXTURE_DIR "/scanner-golden/library.txt";
// Every generated file and folder gets this write time, so stored write times are fixed.
constexpr time_t kGoldenWriteTime = 1600000000;

// A picture drawn here and encoded by our own JPEG encoder, so that its pixels do not
// depend on the ffmpeg at hand: four quadrants of the colours.
bool MakeGoldenJpeg(const std::string& path, int width, int height, std::uint32_t first, std::uint32_t second)
{
    SurfacePtr surface;
    if (FAILED(CreateSurface(width, height, false, &surface)))
        return false;
    cairo_surface_flush(surface.get());
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = SurfaceRow(surface.get(), y);
        for (int x = 0; x < width; ++x)
            row[x] = ((x < width / 2) == (y < height / 2)) ? first : second;
    }
    cairo_surface_mark_dirty(surface.get());
    std::vector<std::uint8_t> bytes;
    if (FAILED(EncodeJpeg(surface.get(), &bytes)))
        return false;
    test_support::WriteBytes(path, {bytes.begin(), bytes.end()});
    return true;
}

// A mono CBR MP3 with fixed tags; bitexact keeps ffmpeg's own version out of the tags.
bool MakeGoldenMp3(const std::string& path, const std::string& title, const std::string& artist,
                   const std::string& album, int track)
{
    return test_support::RunFfmpeg(
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 1 -c:a libmp3lame -b:a 64k"
        " -fflags +bitexact -flags:a +bitexact -id3v2_version 3 -write_xing 0 -metadata title='"
        + title + "' -metadata artist='" + artist + "' -metadata album='" + album + "' -metadata genre='Golden Genre'"
        + " -metadata date=2001 -metadata track=" + std::to_string(track) + " '" + path + "'");
}

// "WxH md5" of the decoded picture's pixels (the unused byte of an opaque surface
// masked), or "undecodable".
std::string DecodedPicture(const std::vector<unsigned char>& bytes)
{
    SurfacePtr surface;
    if (bytes.empty() || FAILED(DecodeImage({bytes.data(), bytes.size()}, {}, &surface)))
        return "undecodable";
    const int width = cairo_image_surface_get_width(surface.get());
    const int height = cairo_image_surface_get_height(surface.get());
    const bool alpha = cairo_image_surface_get_format(surface.get()) == CAIRO_FORMAT_ARGB32;
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = SurfaceRow(surface.get(), y);
        for (int x = 0; x < width; ++x)
            pixels.push_back(alpha ? row[x] : (row[x] | 0xFF000000u));
    }
    std::string digest;
    Md5HexDigest(pixels.data(), pixels.size() * sizeof(std::uint32_t), digest);
    return std::to_string(width) + "x" + std::to_string(height) + " " + digest;
}

// What differs from run to run, replaced by fixed tokens: the temporary folders'
// paths and the time each object was added ("upnp:lmrtimeadd"). Write times are not
// among them: every generated file has the fixed one. The size of a picture that the
// scanner encoded itself (folder art, the Images folder's copies) is replaced too: it
// follows the encoder's settings, and the picture itself is compared decoded.
class GoldenTokens {
public:
    void AddFolder(const std::string& path, const std::string& token) { folders_.emplace_back(path, token); }
    // A file of the generated tree, whose size is its own.
    void AddTreeFile(const std::string& path) { treeFiles_.insert(Apply(path)); }
    bool IsTreeFile(const std::string& tokenized) const { return treeFiles_.count(tokenized) != 0; }

    std::string Apply(std::string text) const
    {
        for (const auto& [path, token] : folders_) {
            for (size_t at = 0; (at = text.find(path, at)) != std::string::npos; at += token.size())
                text.replace(at, path.size(), token);
        }
        static const std::regex timeAdded("(<upnp:lmrtimeadd>)[^<]*(</upnp:lmrtimeadd>)");
        return std::regex_replace(text, timeAdded, "$1{time added}$2");
    }

    std::string HideEncodedSizes(const std::string& text) const
    {
        static const std::regex resource(R"((<res [^>]*?size=")([0-9]+)("[^>]*>)([^<]*)</res>)");
        std::string result;
        auto done = text.cbegin();
        for (std::sregex_iterator match(text.begin(), text.end(), resource), end; match != end; ++match) {
            result.append(done, (*match)[2].first);
            result += IsTreeFile((*match)[4].str()) ? (*match)[2].str() : "{encoded}";
            done = (*match)[2].second;
        }
        return result.append(done, text.cend());
    }

private:
    std::vector<std::pair<std::string, std::string>> folders_;
    std::set<std::string> treeFiles_;
};

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Each line that differs, by its number, as expected and as found.
std::string LinesThatDiffer(const std::string& expected, const std::string& actual)
{
    const std::vector<std::string> was = SplitLines(expected);
    const std::vector<std::string> is = SplitLines(actual);
    std::string report;
    for (size_t i = 0; i < std::max(was.size(), is.size()); ++i) {
        const std::string before = i < was.size() ? was[i] : "(none)";
        const std::string after = i < is.size() ? is[i] : "(none)";
        if (before != after)
            report += "line " + std::to_string(i + 1) + "\n  expected: " + before + "\n  found:    " + after + "\n";
    }
    return report;
}

class ScannerGoldenLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(LUMARO_SOURCE_DIR "/Suffixes.xml", launcher_.InstallFolder() + "Suffixes.xml");
        test_support::WriteText(launcher_.InstallFolder() + "ImportScript.js",
                                "function IsImportable(filename, stype) { return stype == stypeAudio; }\n"
                                "function Import(filename, stype, obj) {\n"
                                "  obj.ChangePropertyStringValue('dc:title',\n"
                                "      'Scripted ' + obj.GetPropertyStringValue('dc:title'));\n"
                                "}\n");
        store_ = OpenLibrary(launcher_.WideDataFolder());
        ASSERT_NE(store_, nullptr);
        tokens_.AddFolder(launcher_.DataFolder(), "{data}/");
        tokens_.AddFolder(launcher_.InstallFolder(), "{install}/");
        tokens_.AddFolder(media_.Path(), "{media}");
    }

    // Two artists' albums with a folder picture and a cover named like a song, a
    // playlist of three of their songs and a picture of its own, in a scan folder of a
    // fixed name (its object's title is that name).
    void MakeTree()
    {
        const std::string one = tree_ + "/Artist One/First Album";
        const std::string two = tree_ + "/Artist Two/Second Album";
        const std::string pictures = tree_ + "/Pictures";
        for (const std::string& folder : {one, two, pictures})
            fs::create_directories(folder);
        ASSERT_TRUE(MakeGoldenMp3(one + "/01 Opening.mp3", "Opening", "Artist One", "First Album", 1));
        ASSERT_TRUE(MakeGoldenMp3(one + "/02 Middle.mp3", "Middle", "Artist One", "First Album", 2));
        ASSERT_TRUE(MakeGoldenMp3(two + "/01 Arrival.mp3", "Arrival", "Artist Two", "Second Album", 1));
        ASSERT_TRUE(MakeGoldenMp3(two + "/02 Departure.mp3", "Departure", "Artist Two", "Second Album", 2));
        ASSERT_TRUE(MakeGoldenJpeg(one + "/folder.jpg", 64, 64, 0xFFC03020u, 0xFF2040C0u));
        ASSERT_TRUE(MakeGoldenJpeg(two + "/02 Departure.jpg", 48, 48, 0xFF20A040u, 0xFFE0E0E0u));
        ASSERT_TRUE(MakeGoldenJpeg(pictures + "/Holiday.jpg", 80, 60, 0xFF808000u, 0xFF008080u));
        test_support::WriteText(tree_ + "/Favourites.m3u",
                                one + "/02 Middle.mp3\n" + two + "/01 Arrival.mp3\n" + one + "/01 Opening.mp3\n");
        for (const auto& entry : fs::recursive_directory_iterator(tree_)) {
            SetGoldenWriteTime(entry.path());
            tokens_.AddTreeFile(entry.path());
        }
        SetGoldenWriteTime(tree_);
    }

    static void SetGoldenWriteTime(const fs::path& path)
    {
        const timespec times[2] = {{kGoldenWriteTime, 0}, {kGoldenWriteTime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // One folder request for the whole tree; done when the queue is empty, the folder
    // art that follows is built and the scanner has ended.
    void Import()
    {
        ASSERT_TRUE(AddScanFolder(*store_, Utf8ToWide(tree_), msptMixed));
        launcher_.NewSession();
        ASSERT_EQ(launcher_.Queue()->Add(Utf8ToWide(tree_), L"", fctImport, FileQueueRequest), S_OK);
        ASSERT_TRUE(launcher_.Start());
        ASSERT_TRUE(FinishImport(launcher_));
    }

    // Every object reachable from the root, depth first in id order, one DIDL-Lite
    // document a line with private properties; then any object the walk missed. The
    // root's storage volumes are this machine's mounted drives, not library objects:
    // they are left out.
    std::string LibraryText()
    {
        std::string text = "# objects\n";
        std::set<std::int64_t> written;
        if (auto root = ObjectById(*store_, 0))
            AppendObject(*root, &text, &written);
        WriteChildren(0, &text, &written);
        for (const auto& object : AllObjects(*store_)) {
            if (!written.count(object->objectId.id)) {
                text += "# not reached from the root\n";
                AppendObject(*object, &text, &written);
            }
        }
        return text;
    }

    void WriteChildren(std::int64_t containerId, std::string* text, std::set<std::int64_t>* written)
    {
        for (const auto& child : ChildrenOf(*store_, containerId)) {
            if (child->upnpClass.GetText() == L"object.container.storageVolume")
                continue;
            if (written->count(child->objectId.id)) {
                *text += "# again " + std::to_string(child->objectId.id) + " in " + std::to_string(containerId) + "\n";
                continue;
            }
            AppendObject(*child, text, written);
            if (child->IsContainer())
                WriteChildren(child->objectId.id, text, written);
        }
    }

    void AppendObject(const MediaObject& object, std::string* text, std::set<std::int64_t>* written)
    {
        written->insert(object.objectId.id);
        std::wstring document;
        EXPECT_EQ(DidlWriter::WriteDocument(object, true, &document), S_OK);
        *text += tokens_.HideEncodedSizes(tokens_.Apply(WideToUtf8(document))) + "\n";
        CollectPicturePaths(object);
    }

    // Values and attributes that name an existing file: the pictures among them are
    // compared.
    void CollectPicturePaths(const MediaObject& object)
    {
        const auto consider = [this](std::wstring_view value) {
            const std::string path = WideToUtf8(value);
            std::error_code error;
            if (path.starts_with("/") && fs::is_regular_file(path, error))
                picturePaths_.insert(path);
        };
        for (const auto& element : object.elements) {
            consider(element->value.GetText());
            for (const auto& attribute : element->attributes)
                consider(attribute->value.GetText());
        }
    }

    // Each picture file the objects name or the Images folder holds and each image
    // cache entry, by its decoded picture, sorted by name.
    std::string PicturesText()
    {
        for (const auto& entry : fs::recursive_directory_iterator(launcher_.DataFolder() + "Images")) {
            if (entry.is_regular_file())
                picturePaths_.insert(entry.path().string());
        }
        std::string text = "# pictures\n";
        for (const std::string& path : picturePaths_) {
            const std::string picture = DecodedPicture(test_support::ReadBytes(path));
            if (picture != "undecodable" || path.ends_with(".jpg") || path.ends_with(".png"))
                text += tokens_.Apply(path) + " " + picture + "\n";
        }
        text += "# image cache\n";
        ImageCache cache;
        EXPECT_EQ(cache.Open(launcher_.WideDataFolder() + L"Thumbnail.db", 5000), S_OK);
        std::vector<ImageCacheEntry> entries;
        EXPECT_EQ(cache.ListEntries(100000, &entries), S_OK);
        std::vector<std::string> lines;
        for (const ImageCacheEntry& entry : entries) {
            std::vector<unsigned char> bytes;
            STATSTG statistics{};
            if (entry.stream && SUCCEEDED(entry.stream->Stat(&statistics, 0))) {
                bytes.resize(static_cast<size_t>(statistics.cbSize.QuadPart));
                ULONG read = 0;
                entry.stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
                bytes.resize(read);
            }
            const std::string url = tokens_.Apply(WideToUtf8(entry.url));
            const std::string size = tokens_.IsTreeFile(url) ? std::to_string(entry.size) : "{encoded}";
            lines.push_back(url + " size " + size + " " + DecodedPicture(bytes));
        }
        std::sort(lines.begin(), lines.end());
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }

    test_support::ScannerLauncher launcher_{LUMARO_MEDIASCAN_PROGRAM};
    test_support::TemporaryFolder media_{"lumaro-golden-media"};
    const std::string tree_ = media_.File("Golden Tree");
    MediaStore* store_ = nullptr;
    GoldenTokens tokens_;
    std::set<std::string> picturePaths_;
};

TEST_F(ScannerGoldenLibraryTest, ImportedTreeEqualsTheRecordedLibrary)
{
    MakeTree();
    Import();
    // The objects first: they name the pictures.
    std::string actual = LibraryText();
    actual += PicturesText();
    if (std::getenv("LUMARO_WRITE_GOLDEN") != nullptr) {
        fs::create_directories(fs::path(kGoldenLibraryFile).parent_path());
        test_support::WriteText(kGoldenLibraryFile, actual);
        GTEST_SKIP() << "rewrote " << kGoldenLibraryFile;
    }
    const std::string expected = test_support::ReadText(kGoldenLibraryFile);
    EXPECT_TRUE(actual == expected) << LinesThatDiffer(expected, actual)
                                    << "LUMARO_WRITE_GOLDEN=1 rewrites the expected file when a change is deliberate";
}

} // namespace
