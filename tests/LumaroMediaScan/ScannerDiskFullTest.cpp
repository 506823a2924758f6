// The real scanner with its data folder on a small file system of its own, filled to
// the brim while it imports: nothing counts as done until it is in, and once room
// returns the same run completes the library and its art.
#include <gtest/gtest.h>

#include "LumaroMediaScan/ScanImportHelpers.h"
#include "idl/MediaScanPathType.h"
#include "medialib/store/ImageCache.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"
#include "support/MediaTools.h"
#include "support/MonitorFolders.h"
#include "support/ProgramRun.h"
#include "support/ScannerLauncher.h"
#include "support/SmallFileSystem.h"
#include "support/TemporaryFolder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace scan_test;
using monitor_test::WaitUntil;
namespace fs = std::filesystem;

int Failed(int code, const char* step)
{
    std::fprintf(stderr, "full-disk scan failed at: %s\n", step);
    return code;
}

// The pictures of the media folder: three folders walked by one folder request, and
// single files reported one by one as the monitor does.
struct MediaTree {
    std::vector<std::string> walked;
    std::vector<std::string> single;
    std::vector<std::string> folders;
};

bool MakeMedia(const std::string& root, MediaTree* tree)
{
    const std::string picture = root + "/picture.jpg";
    if (!test_support::RunFfmpeg("-f lavfi -i testsrc2=s=640x480 -frames:v 1 -q:v 2 '" + picture + "'"))
        return false;
    for (const char* folder : {"Walked/One", "Walked/Two", "Walked/Three", "Single"}) {
        fs::create_directories(root + "/" + folder);
        tree->folders.push_back(root + "/" + folder);
        for (int i = 0; i < 8; ++i) {
            const std::string path = root + "/" + folder + "/" + std::to_string(i) + ".jpg";
            fs::copy_file(picture, path);
            (std::string(folder) == "Single" ? tree->single : tree->walked).push_back(path);
        }
    }
    fs::remove(picture);
    return true;
}

const test_support::ChildBody kScanOnAFullDisk("scan-full-disk", [](const test_support::ChildArguments& folders) {
    if (folders.size() != 2)
        return Failed(10, "arguments");
    const std::string& small = folders[0];
    const std::string media = folders[1];
    if (const std::string why = test_support::MountSmallFileSystem(small, "8m"); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return test_support::ChildNoSmallFileSystem;
    }
    MediaTree tree;
    if (!MakeMedia(media, &tree))
        return Failed(11, "making the pictures");
    // The launcher's data, config and install folders are made on the small disk.
    setenv("TMPDIR", small.c_str(), 1);
    test_support::ScannerLauncher launcher(LUMARO_MEDIASCAN_PROGRAM);
    fs::copy_file(LUMARO_SOURCE_DIR "/Suffixes.xml", launcher.InstallFolder() + "Suffixes.xml");
    MediaStore* store = OpenLibrary(launcher.WideDataFolder());
    if (!store || !AddScanFolder(*store, Utf8ToWide(media), msptPicture))
        return Failed(12, "opening the library");
    launcher.NewSession();
    FileQueue& queue = *launcher.Queue();
    if (queue.Add(Utf8ToWide(media + "/Walked"), L"", fctImport, FileQueueRequest) != S_OK)
        return Failed(13, "queueing the folder");
    for (const std::string& path : tree.single) {
        if (queue.Add(Utf8ToWide(path), L"", fctNew, FileQueueMonitorChange) != S_OK)
            return Failed(13, "queueing the files");
    }

    // Room for the start and a few pictures, not for all of them.
    const std::string ballast = small + "/ballast";
    if (!test_support::FillFileSystem(ballast, 160 * 1024) || !launcher.Start())
        return Failed(14, "filling the disk");
    const auto importing = [&] {
        std::wstring name;
        queue.GetImportingFilename(&name);
        return name;
    };
    const auto queued = [&] {
        LONG count = -1;
        return SUCCEEDED(queue.GetCount(launcher.Session(), &count)) ? count : -1;
    };
    // Waiting for space, the scanner imports nothing and names no file.
    if (!WaitUntil([&] { return !importing().empty(); }) || !WaitUntil([&] { return importing().empty(); }))
        return Failed(15, "waiting for the scanner to meet the full disk");
    const auto imported = [&] {
        size_t count = 0;
        for (const auto* list : {&tree.walked, &tree.single}) {
            for (const std::string& path : *list)
                count += ObjectOfPath(*store, Utf8ToWide(path)) != nullptr;
        }
        return count;
    };
    const size_t before = imported();
    std::fprintf(stderr, "%zu of %zu pictures were imported before the disk was full\n", before,
                 tree.walked.size() + tree.single.size());
    if (queued() <= 0 || before == tree.walked.size() + tree.single.size())
        return Failed(16, "the full disk left entries in the queue");

    ::unlink(ballast.c_str());
    if (!WaitUntil([&] { return queued() == 0; }))
        return Failed(17, "the queue emptying once there was room");
    // The count reached 0: every picture must be in by now, with its thumbnail.
    if (imported() != tree.walked.size() + tree.single.size())
        return Failed(18, "every picture imported when the queue was empty");
    ImageCache cache;
    if (FAILED(cache.Open(launcher.WideDataFolder() + L"Thumbnail.db", 5000)))
        return Failed(19, "opening the image cache");
    const auto cached = [&](const std::string& path) {
        std::int64_t time = 0;
        DWORD size = 0;
        return cache.GetEntryInfo(Utf8ToWide(path), &time, &size) == S_FALSE;
    };
    for (const auto* list : {&tree.walked, &tree.single}) {
        for (const std::string& path : *list) {
            if (!cached(path))
                return Failed(20, "a thumbnail for every picture");
        }
    }
    // The folders' pictures come after the queue is empty, in the same run.
    for (const std::string& folder : tree.folders) {
        if (!WaitUntil([&] { return cached(folder + "/folder.png"); }))
            return Failed(21, "folder art for every folder");
    }
    launcher.ReplaceSession();
    if (launcher.Wait() != 0)
        return Failed(22, "the scanner ending");
    const std::string data = launcher.DataFolder();
    const test_support::ProgramOutput check = test_support::RunProgram(
        LUMARO_DBCHECK_PROGRAM, {data + "MediaLibrary.db", data + "Thumbnail.db", data + "ImportQueue.db"});
    if (check.exitStatus != 0)
        return Failed(23, ("the databases intact: " + check.output + check.errors).c_str());
    const std::string log = launcher.LogText();
    if (log.find("Trace log stopped: disk full, 0x80070070\r\n") == std::string::npos
        || log.compare(log.size() - 2, 2, "\r\n") != 0)
        return Failed(24, "the log stopping with a whole line");
    return ChildOk;
});

TEST(ScannerDiskFullTest, NothingIsDoneUntilItIsInAndRoomCompletesTheLibraryAndItsArt)
{
    const test_support::TemporaryFolder mountPoint("lumaro-small-scan");
    const test_support::TemporaryFolder media("lumaro-scan-media");
    const int result = kScanOnAFullDisk.Run({mountPoint.Path(), media.Path()});
    if (result == test_support::ChildNoSmallFileSystem)
        GTEST_SKIP() << "no user and mount namespace can be made";
    EXPECT_EQ(result, ChildOk);
}

} // namespace
