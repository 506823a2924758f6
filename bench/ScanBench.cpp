// Files per second that MediaInfo::ReadFromFile reads in a scan: 5,000 tagless
// ".mp3" files in 50 folders of 100, with the test double as host hooks, without
// and with a scan folder that has a directory pattern and defaults.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/MediaFileTypes.h"
#include "idl/MediaScanPathType.h"
#include "medialib/ImageCache.h"
#include "medialib/MediaInfo.h"
#include "medialib/ScanFolderPatterns.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "support/FakeMediaHostHooks.h"

namespace {

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;

class ScanTree {
public:
    ScanTree()
    {
        char pattern[] = "/tmp/lumaro-scan-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        for (int folder = 0; folder < kFolders; ++folder) {
            char name[64];
            std::snprintf(name, sizeof name, "/Genre%d/Album%02d/", folder % 5, folder);
            std::filesystem::create_directories(root_ + name);
            for (int track = 1; track <= kFilesPerFolder; ++track) {
                char file[64];
                std::snprintf(file, sizeof file, "%02d - Title %d.mp3", track, track);
                std::ofstream(root_ + name + file) << std::string(4096, '\0');
                files_.push_back(Utf8ToWide(root_ + name + file));
            }
        }
        MediaFileTypes::Init(Utf8ToWide(GetDefaultInstallFolder() + "Suffixes.xml"), Utf8ToWide(root_ + "/Suffixes.xml"));
        cache_.Open(Utf8ToWide(root_ + "/Thumbnail.db"), 5000);
        // A scan meets folders that settled long ago; folder listings are kept only
        // for folders unchanged for a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
    ~ScanTree() { std::filesystem::remove_all(root_); }

    const std::vector<std::wstring>& Files() const { return files_; }
    ImageCache* Cache() { return &cache_; }

private:
    std::string root_;
    std::vector<std::wstring> files_;
    ImageCache cache_;
};

ScanTree& Tree()
{
    static ScanTree tree;
    return tree;
}

void ReadEveryFile(benchmark::State& state, ScanFolderPatterns* scanFolder)
{
    ScanTree& tree = Tree();
    test_support::FakeMediaHostHooks hooks;
    test_support::ScopedMediaHostHooks installed(&hooks);
    size_t next = 0;
    for (auto _ : state) {
        MediaInfo info;
        int notMedia = 0;
        const int read = MediaInfo::ReadFromFile(L"", tree.Files()[next], scanFolder, &info, 0, 0, 0, 0, tree.Cache(),
                                                 0, &notMedia, nullptr);
        benchmark::DoNotOptimize(read);
        next = (next + 1) % tree.Files().size();
    }
    state.SetItemsProcessed(state.iterations());
}

void ReadFromFileWithoutScanFolder(benchmark::State& state)
{
    ReadEveryFile(state, nullptr);
}

void ReadFromFileWithPatternsAndDefaults(benchmark::State& state)
{
    ScanFolderPatterns scanFolder;
    scanFolder.scanType = msptMusic;
    scanFolder.directoryPattern = L"g\\a";
    scanFolder.fileNamePattern = L"k - t";
    scanFolder.defaultsText = L"Rock,,Some Band / Another Band,,,1999,";
    ReadEveryFile(state, &scanFolder);
}

} // namespace

BENCHMARK(ReadFromFileWithoutScanFolder)->Iterations(kFolders * kFilesPerFolder)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadFromFileWithPatternsAndDefaults)->Iterations(kFolders * kFilesPerFolder)->Unit(benchmark::kMicrosecond);
