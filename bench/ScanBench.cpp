// Files per second that MediaInfo::ReadFromFile reads in a scan: 5,000 tagless
// ".mp3" files in 50 folders of 100, with the test double as host hooks, without
// and with a scan folder that has a directory pattern and defaults. Then files with
// real tags: 2,000 ffmpeg-made ID3v2.3 MP3s (one in ten with a 500 x 500 cover) and
// 500 M4As through ReadFromFile, the ID3 and MP4 readers alone, and the conversion
// of an embedded cover into JPEG art. Then 500 ffmpeg-made files each of ".wma",
// ".ogg", ".flac", MP3s with ffmpeg's default ID3v2.4 tag and JPEGs with an Exif
// block: each reader alone, and the whole set through ReadFromFile.
// With art on, both scans run again on trees of
// their own that hold a 500 x 500 "folder.jpg" in every folder, reading into an art
// folder: the embedded covers are saved there once per album.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/MediaFileTypes.h"
#include "idl/MediaScanPathType.h"
#include "medialib/art/ArtFolderLayout.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/ScanFolderPatterns.h"
#include "medialib/metadata/tags/EmbeddedPicture.h"
#include "medialib/metadata/tags/ExifReader.h"
#include "medialib/metadata/tags/FlacTagReader.h"
#include "medialib/metadata/tags/Id3TagReader.h"
#include "medialib/metadata/tags/Mp4TagReader.h"
#include "medialib/metadata/tags/OggTagReader.h"
#include "medialib/metadata/tags/WmaTagReader.h"
#include "medialib/store/ImageCache.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "support/FakeMediaHostHooks.h"
#include "support/MediaTools.h"

#include "FileCopies.h"
#include "TaggedTree.h"

namespace {

using bench::AddArt;
using bench::TaggedTree;
using test_support::RunFfmpeg;

// Both counts come from TaggedTree, so the iteration counts registered at the end follow the
// tree's own numbers.
constexpr int kTaggedMp3s = TaggedTree::kTaggedMp3s;
constexpr int kM4as = TaggedTree::kM4as;

// 50 * 100 gives 5,000 files, which is also the iteration count of the three tagless benchmarks,
// so one run reads each file once.
constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;

// Builds its whole folder tree on disk in the constructor and owns it until destruction. The path
// list does not change afterwards, so benchmarks may hold references to it while the tree lives.
class ScanTree {
public:
    // The order matters: files and pictures are written first, then the file types and the cache
    // are set up, and the wait comes last so that it covers every change to the folders.
    explicit ScanTree(bool withArt)
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/lumaro-scan-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        std::vector<std::string> folders;
        for (int folder = 0; folder < kFolders; ++folder) {
            char name[64];
            // Folder 7 becomes "/Genre2/Album07/", since 7 % 5 = 2. The 50 albums are thus spread
            // over five genre folders, ten in each.
            std::snprintf(name, sizeof name, "/Genre%d/Album%02d/", folder % 5, folder);
            std::filesystem::create_directories(root_ + name);
            folders.push_back(root_ + name);
            for (int track = 1; track <= kFilesPerFolder; ++track) {
                char file[64];
                std::snprintf(file, sizeof file, "%02d - Title %d.mp3", track, track);
                // 4,096 zero bytes hold no tag, so a reader finds nothing here. The temporary
                // stream closes at the end of the statement, which leaves the file complete before
                // the next step.
                std::ofstream(root_ + name + file) << std::string(4096, '\0');
                files_.push_back(Utf8ToWide(root_ + name + file));
            }
        }
        // Has to come before the wait below, because adding pictures changes the folders that the
        // wait lets settle.
        if (withArt)
            artFolder_ = AddArt(root_, folders);
        // A static call, so the file types belong to the process and not to this tree; ReadFiles
        // counts on that. Each tree that is built calls it again with a path under its own root.
        MediaFileTypes::Init(Utf8ToWide(GetDefaultInstallFolder() + "Suffixes.xml"),
                             Utf8ToWide(root_ + "/Suffixes.xml"));
        cache_.Open(Utf8ToWide(root_ + "/Thumbnail.db"), 5000);
        // A scan meets folders that settled long ago; folder listings are kept only
        // for folders unchanged for a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
    // The trees are function statics, so this runs at program exit, after the last benchmark.
    ~ScanTree() { std::filesystem::remove_all(root_); }

    const std::vector<std::wstring>& Files() const { return files_; }
    ImageCache* Cache() { return &cache_; }
    // Empty without art.
    const std::wstring& ArtFolder() const { return artFolder_; }

private:
    std::string root_;
    // In folder order: index 250 is folder 2, track 51. A pass therefore reads 100 neighbours from
    // one folder before it moves on, which lets kept folder listings be used again.
    std::vector<std::wstring> files_;
    ImageCache cache_;
    std::wstring artFolder_;
};

// Built on the first call and then shared. Callers fetch it before their timed loop, so neither
// the file writing nor the wait of over two seconds is measured.
ScanTree& Tree()
{
    static ScanTree tree(false);
    return tree;
}

// A second tree with its own root and cache, so the pictures cannot affect the runs without art.
ScanTree& TreeWithArt()
{
    static ScanTree tree(true);
    return tree;
}

// A null scanFolder means a read without patterns or defaults. The default tree is evaluated only
// when the caller passes none, and before the timed loop starts.
void ReadEveryFile(benchmark::State& state, ScanFolderPatterns* scanFolder, ScanTree& tree = Tree())
{
    // Declared before the scoped installer, so it is destroyed after it and the installed pointer
    // stays valid throughout.
    test_support::FakeMediaHostHooks hooks;
    test_support::ScopedMediaHostHooks installed(&hooks);
    size_t next = 0;
    for (auto _ : state) {
        // A new object for each read keeps one file's values from reaching the next. Making and
        // destroying it is part of the measured time.
        MediaInfo info;
        int notMedia = 0;
        const int read = MediaInfo::ReadFromFile(tree.ArtFolder(), tree.Files()[next], scanFolder, &info, 0, 0, 0, 0,
                                                 tree.Cache(), 0, &notMedia, nullptr);
        benchmark::DoNotOptimize(read);
        // Wraps to the first file after the last: (4999 + 1) % 5000 = 0. The list must not be
        // empty, as the remainder would then divide by zero.
        next = (next + 1) % tree.Files().size();
    }
    // One file per iteration, so the reported items per second are files per second.
    state.SetItemsProcessed(state.iterations());
}

void ReadFromFileWithoutScanFolder(benchmark::State& state)
{
    ReadEveryFile(state, nullptr);
}

ScanFolderPatterns MusicScanFolder()
{
    ScanFolderPatterns scanFolder;
    scanFolder.scanType = msptMusic;
    // After C++ escaping this is g\a: two letters with one separator, in line with the two folder
    // levels that ScanTree makes, such as Genre2/Album07.
    scanFolder.directoryPattern = L"g\\a";
    scanFolder.fileNamePattern = L"k - t";
    // Six commas part seven fields, of which the second, fourth, fifth and seventh are empty. The
    // empty ones must stay, because they keep 1999 in sixth place.
    scanFolder.defaultsText = L"Rock,,Some Band / Another Band,,,1999,";
    return scanFolder;
}

void ReadFromFileWithPatternsAndDefaults(benchmark::State& state)
{
    // Passed by pointer, so it has to outlive the whole loop in ReadEveryFile.
    ScanFolderPatterns scanFolder = MusicScanFolder();
    ReadEveryFile(state, &scanFolder);
}

// The genre folders' pictures become genre art; every file takes its folder's picture.
void ReadFromFileWithArt(benchmark::State& state)
{
    ScanFolderPatterns scanFolder = MusicScanFolder();
    ReadEveryFile(state, &scanFolder, TreeWithArt());
}

// Shared by the MP3, M4A and cover benchmarks, so the costly tagged files are made once per
// process.
TaggedTree& Tagged()
{
    static TaggedTree tree(false);
    return tree;
}

TaggedTree& TaggedWithArt()
{
    static TaggedTree tree(true);
    return tree;
}

// Like ReadEveryFile, but over a given, non-empty list and with no scan folder. The view does not
// own its text, so the caller's art folder string must last for the whole run.
void ReadFiles(benchmark::State& state, const std::vector<std::wstring>& files, std::wstring_view artFolder = {})
{
    // The file types and the image cache come with the tagless tree.
    ScanTree& tree = Tree();
    test_support::FakeMediaHostHooks hooks;
    test_support::ScopedMediaHostHooks installed(&hooks);
    size_t next = 0;
    for (auto _ : state) {
        MediaInfo info;
        int notMedia = 0;
        benchmark::DoNotOptimize(MediaInfo::ReadFromFile(artFolder, files[next], nullptr, &info, 0, 0, 0, 0,
                                                         tree.Cache(), 0, &notMedia, nullptr));
        next = (next + 1) % files.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void ReadFromFileTaggedMp3s(benchmark::State& state)
{
    ReadFiles(state, Tagged().Mp3s());
}

void ReadFromFileTaggedMp3sWithArt(benchmark::State& state)
{
    // The files and the art folder come from the tree with art, but the image cache is still the
    // one of the tagless tree.
    ReadFiles(state, TaggedWithArt().Mp3s(), TaggedWithArt().ArtFolder());
}

void ReadFromFileM4as(benchmark::State& state)
{
    ReadFiles(state, Tagged().M4as());
}

// The reader is a template argument, so a function with this signature can be measured without a
// wrapper object or a runtime choice. No items are counted, so the result is time per file only.
template <int (*Read)(const std::wstring&, MediaInfo*, int*)>
void ReadTags(benchmark::State& state, const std::vector<std::wstring>& files)
{
    size_t next = 0;
    for (auto _ : state) {
        MediaInfo info;
        int busy = 0;
        benchmark::DoNotOptimize(Read(files[next], &info, &busy));
        next = (next + 1) % files.size();
    }
}

void Id3TagReaderRead(benchmark::State& state)
{
    ReadTags<Id3TagReader::Read>(state, Tagged().Mp3s());
}

void Mp4TagReaderRead(benchmark::State& state)
{
    ReadTags<Mp4TagReader::Read>(state, Tagged().M4as());
}

void EmbeddedPictureConversion(benchmark::State& state)
{
    // Fetched before the loop, so building the tagged tree is not timed.
    const std::vector<BYTE>& cover = Tagged().Cover();
    for (auto _ : state) {
        // A fresh target for each round, so every conversion starts without art from the round
        // before.
        ResourceInfo art;
        benchmark::DoNotOptimize(ConvertEmbeddedPicture(cover, L"/m/song.mp3", art));
    }
}

// Should be a multiple of the kinds: 500 / 5 = 100 copies each. With 3 kinds, 500 / 3 = 166 would
// make only 498 files for 500 registered iterations.
constexpr int kFilesPerFormat = 500;
constexpr int kKindsPerFormat = 5;

// Puts the lowest byte first: 0x8769 in two bytes gives 69 87. Bytes beyond the requested count
// are dropped silently, and the count may be at most 4, the width of the value.
std::string LittleEndian(std::uint32_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text.push_back(static_cast<char>(value >> (8 * i)));
    return text;
}

// An APP1 segment with a little-endian TIFF: IFD0 holds the description and points
// at the Exif directory, which holds the shooting date.
std::string ExifSegment(const std::string& description)
{
    // The closing zero is part of a TIFF text value and of its count: "Picture 3" has 9 characters
    // and counts 10. The text must exceed four bytes with its zero, since TIFF keeps shorter
    // values in the entry itself, not at an offset.
    const std::string text = description + '\0';
    // The explicit length keeps the zero at the end: 19 characters plus 1 make the count of 20
    // written below.
    const std::string date("2005:12:31 23:59:59\0", 20);
    // Header 8, IFD0 2 + 2 * 12 + 4 = 30, Exif IFD 2 + 12 + 4 = 18, then the values.
    const std::uint32_t exifOffset = 38;
    // 38 + 18 = 56, counted from the "II" and not from the start of the segment. A further
    // directory entry would move this by 12 bytes.
    const std::uint32_t values = 56;
    std::string tiff = "II" + LittleEndian(42, 2) + LittleEndian(8, 4);
    // Entries stand in rising tag order, as TIFF requires: the description as text, then the Exif
    // directory's offset as one 32-bit number. The last four zero bytes say that no further
    // directory follows.
    tiff += LittleEndian(2, 2) + LittleEndian(0x010E, 2) + LittleEndian(2, 2) + LittleEndian(text.size(), 4)
        + LittleEndian(values, 4) + LittleEndian(0x8769, 2) + LittleEndian(4, 2) + LittleEndian(1, 4)
        + LittleEndian(exifOffset, 4) + LittleEndian(0, 4);
    // The date lies straight after the description, so for "Picture 3" its offset is 56 + 10 = 66.
    tiff += LittleEndian(1, 2) + LittleEndian(0x9003, 2) + LittleEndian(2, 2) + LittleEndian(20, 4)
        + LittleEndian(values + static_cast<std::uint32_t>(text.size()), 4) + LittleEndian(0, 4);
    tiff += text + date;
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The segment length is high byte first, unlike the TIFF inside, and counts its own two bytes.
    // For "Picture 3" the payload is 6 + 86 = 92, so the length is 94, or 00 5E.
    return std::string("\xFF\xE1", 2) + static_cast<char>((payload.size() + 2) >> 8)
        + static_cast<char>((payload.size() + 2) & 0xFF) + payload;
}

// ffmpeg makes one source file per format and kind, 25 in all, and Copy multiplies them to 2,500.
// Like ScanTree, it does all its work in the constructor and removes its root at the end.
class MoreFormatsTree {
public:
    MoreFormatsTree()
    {
        char pattern[] = "/tmp/lumaro-format-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        for (int kind = 0; kind < kKindsPerFormat; ++kind) {
            const std::string tags = Tags(kind);
            const std::string base = root_ + "/kind" + std::to_string(kind);
            RunFfmpeg("-f lavfi -i sine=duration=1 -c:a wmav2 " + tags + base + ".wma");
            Copy(base + ".wma", kind, wmas_);
            RunFfmpeg("-f lavfi -i sine=duration=1 -c:a libvorbis " + tags + base + ".ogg");
            Copy(base + ".ogg", kind, oggs_);
            RunFfmpeg("-f lavfi -i sine=duration=1 " + tags + base + ".flac");
            Copy(base + ".flac", kind, flacs_);
            RunFfmpeg("-f lavfi -i sine=duration=1 -c:a libmp3lame " + tags + base + ".mp3");
            Copy(base + ".mp3", kind, mp3s_);
            // Made without the tags, since the Exif block is put in by hand below.
            RunFfmpeg("-f lavfi -i testsrc=size=320x240 -frames:v 1 " + base + "-plain.jpg");
            std::ifstream plain(base + "-plain.jpg", std::ios::binary);
            const std::string jpeg((std::istreambuf_iterator<char>(plain)), std::istreambuf_iterator<char>());
            // The first two bytes are the JPEG start marker, which must stay in front; the Exif
            // segment goes right behind it. The temporary stream closes here, so Copy sees the
            // full file.
            std::ofstream(base + ".jpg", std::ios::binary)
                << jpeg.substr(0, 2) + ExifSegment("Picture " + std::to_string(kind)) + jpeg.substr(2);
            Copy(base + ".jpg", kind, jpegs_);
        }
        // Joined format by format: WMA files take indexes 0 to 499, Ogg 500 to 999, and JPEGs 2000
        // to 2499.
        for (const auto* files : {&wmas_, &oggs_, &flacs_, &mp3s_, &jpegs_})
            all_.insert(all_.end(), files->begin(), files->end());
    }
    ~MoreFormatsTree() { std::filesystem::remove_all(root_); }

    const std::vector<std::wstring>& Wmas() const { return wmas_; }
    const std::vector<std::wstring>& Oggs() const { return oggs_; }
    const std::vector<std::wstring>& Flacs() const { return flacs_; }
    const std::vector<std::wstring>& Mp3s() const { return mp3s_; }
    const std::vector<std::wstring>& Jpegs() const { return jpegs_; }
    const std::vector<std::wstring>& All() const { return all_; }

private:
    // ffmpeg's own keys: the date goes into ".wma" by its Windows Media name.
    static std::string Tags(int kind)
    {
        const std::string number = std::to_string(kind + 1);
        // The closing space parts the options from the output path that the constructor appends.
        return "-metadata title='Song " + number + "' -metadata artist='Artist " + number
            + " / Guest' -metadata album='Album " + number
            + "' -metadata date=2004-06 -metadata WM/Year=2004-06 -metadata genre=Rock -metadata track=" + number
            + "/12 ";
    }

    // Each extension and kind gets its own folder: "kind3.wma" becomes "wma3/0.wma" to
    // "wma3/99.wma". No two calls share a target, which matters because copy_file throws when the
    // target exists, as it does when the source is missing.
    void Copy(const std::string& file, int kind, std::vector<std::wstring>& files)
    {
        const std::string extension = file.substr(file.rfind('.'));
        const std::string folder = root_ + "/" + extension.substr(1) + std::to_string(kind) + "/";
        std::filesystem::create_directories(folder);
        for (int copy = 0; copy < kFilesPerFormat / kKindsPerFormat; ++copy) {
            const std::string target = folder + std::to_string(copy) + extension;
            std::filesystem::copy_file(file, target);
            files.push_back(Utf8ToWide(target));
        }
    }

    std::string root_;
    std::vector<std::wstring> wmas_;
    std::vector<std::wstring> oggs_;
    std::vector<std::wstring> flacs_;
    std::vector<std::wstring> mp3s_;
    std::vector<std::wstring> jpegs_;
    std::vector<std::wstring> all_;
};

MoreFormatsTree& MoreFormats()
{
    static MoreFormatsTree tree;
    return tree;
}

// Turns the reader object into a plain function that ReadTags can take. Closing is part of each
// measured read.
int ReadWindowsMedia(const std::wstring& path, MediaInfo* info, int* busy)
{
    WmaTagReader reader;
    const int found = reader.Read(path, info, busy);
    reader.Close();
    return found;
}

// The info argument goes unused, as ReadFile is not given one; it is there to match the signature
// that ReadTags needs.
int ReadExif(const std::wstring& path, MediaInfo*, int* busy)
{
    ExifReader reader;
    return reader.ReadFile(path, busy) ? 1 : 0;
}

void WmaTagReaderRead(benchmark::State& state)
{
    ReadTags<ReadWindowsMedia>(state, MoreFormats().Wmas());
}

void OggTagReaderRead(benchmark::State& state)
{
    ReadTags<OggTagReader::Read>(state, MoreFormats().Oggs());
}

void FlacTagReaderRead(benchmark::State& state)
{
    ReadTags<FlacTagReader::Read>(state, MoreFormats().Flacs());
}

// Same reader as in Id3TagReaderRead, over the MP3s with the other tag version.
void Id3TagReaderReadId3v24(benchmark::State& state)
{
    ReadTags<Id3TagReader::Read>(state, MoreFormats().Mp3s());
}

void ExifReaderReadFile(benchmark::State& state)
{
    ReadTags<ReadExif>(state, MoreFormats().Jpegs());
}

void ReadFromFileMoreFormats(benchmark::State& state)
{
    ReadFiles(state, MoreFormats().All());
}

} // namespace

// Fixed iteration counts equal to the file counts make each run a single pass, so no file is read
// twice within a run. Change a count only together with its list.
BENCHMARK(ReadFromFileWithoutScanFolder)->Iterations(kFolders* kFilesPerFolder)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadFromFileWithPatternsAndDefaults)->Iterations(kFolders* kFilesPerFolder)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadFromFileWithArt)->Iterations(kFolders* kFilesPerFolder)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadFromFileTaggedMp3s)->Iterations(kTaggedMp3s)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadFromFileTaggedMp3sWithArt)->Iterations(kTaggedMp3s)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadFromFileM4as)->Iterations(kM4as)->Unit(benchmark::kMicrosecond);
BENCHMARK(Id3TagReaderRead)->Iterations(kTaggedMp3s)->Unit(benchmark::kMicrosecond);
BENCHMARK(Mp4TagReaderRead)->Iterations(kM4as)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmbeddedPictureConversion)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(WmaTagReaderRead)->Iterations(kFilesPerFormat)->Unit(benchmark::kMicrosecond);
BENCHMARK(OggTagReaderRead)->Iterations(kFilesPerFormat)->Unit(benchmark::kMicrosecond);
BENCHMARK(FlacTagReaderRead)->Iterations(kFilesPerFormat)->Unit(benchmark::kMicrosecond);
BENCHMARK(Id3TagReaderReadId3v24)->Iterations(kFilesPerFormat)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExifReaderReadFile)->Iterations(kFilesPerFormat)->Unit(benchmark::kMicrosecond);
// The 5 stands for the five format lists joined in All(): 5 * 500 = 2,500 files.
BENCHMARK(ReadFromFileMoreFormats)->Iterations(5 * kFilesPerFormat)->Unit(benchmark::kMicrosecond);
