// The real scanner killed with SIGKILL at moments spread over one import of a tree,
// and started again each time: in the end every file is one object, no path has two,
// the queue is empty and every database is intact. Half the tree comes by one folder
// request (the walk), half as one queue entry a file, as the monitor reports them.
#include <gtest/gtest.h>

#include "LumaroMediaScan/ScanImportHelpers.h"
#include "idl/MediaScanPathType.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/MonitorFolders.h"
#include "support/ProgramRun.h"
#include "support/ScannerLauncher.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace scan_test;
namespace fs = std::filesystem;

constexpr int kSweepFolders = 8;
constexpr int kSweepSongsPerFolder = 4;
constexpr size_t kSweepFiles = kSweepFolders * kSweepSongsPerFolder;

// When the scanner is killed: once the library holds that many of the tree's files,
// or (0) once the queue is empty, while the folder art (a folder picture for each
// folder) and the idle clean-up run. The tree's last file is queued only after the
// last kill.
struct KillPoint {
    const char* name;
    size_t imported;
};
constexpr KillPoint kKillPoints[] = {
    {"first file", 1},
    {"a quarter", kSweepFiles / 4},
    {"half", kSweepFiles / 2},
    {"three quarters", kSweepFiles * 3 / 4},
    {"folder art and clean-up", 0},
};

class ScannerKillSweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(LUMARO_SOURCE_DIR "/Suffixes.xml", launcher_.InstallFolder() + "Suffixes.xml");
        store_ = OpenLibrary(launcher_.WideDataFolder());
        ASSERT_NE(store_, nullptr);
    }

    // Folders of copies of one tagged MP3, each with a folder picture; the first half
    // of the folders is walked.
    void MakeTree()
    {
        const std::string song = template_.File("song.mp3");
        ASSERT_TRUE(MakeTaggedMp3(song, "Sweep Title", "Sweep Artist"));
        for (int folder = 0; folder < kSweepFolders; ++folder) {
            const std::string path = media_.File("Album " + std::to_string(folder));
            fs::create_directories(path);
            folders_.push_back(path);
            ASSERT_TRUE(
                test_support::RunFfmpeg("-f lavfi -i color=c=blue:s=32x32 -frames:v 1 '" + path + "/folder.jpg'"));
            for (int i = 0; i < kSweepSongsPerFolder; ++i) {
                files_.push_back(path + "/" + std::to_string(i) + ".mp3");
                fs::copy_file(song, files_.back());
                if (folder >= kSweepFolders / 2)
                    singles_.push_back(files_.back());
            }
        }
    }

    void QueueTree()
    {
        launcher_.NewSession();
        FileQueue& queue = *launcher_.Queue();
        for (int folder = 0; folder < kSweepFolders / 2; ++folder)
            ASSERT_EQ(queue.Add(Utf8ToWide(folders_[folder]), L"", fctImport, FileQueueRequest), S_OK);
        for (size_t i = 0; i + 1 < singles_.size(); ++i)
            ASSERT_EQ(queue.Add(Utf8ToWide(singles_[i]), L"", fctNew, FileQueueMonitorChange), S_OK);
    }

    // The last file comes after the last kill, so that the last start has work.
    void QueueLateFile()
    {
        ASSERT_EQ(launcher_.Queue()->Add(Utf8ToWide(singles_.back()), L"", fctNew, FileQueueMonitorChange), S_OK);
    }

    size_t ImportedFiles()
    {
        size_t count = 0;
        for (const std::string& path : files_) {
            std::int64_t id = -1;
            count += SUCCEEDED(store_->FindObjectByValue(Utf8ToWide(path), &id, nullptr)) && id != -1;
        }
        return count;
    }

    LONG Queued()
    {
        LONG count = -1;
        return SUCCEEDED(launcher_.Queue()->GetCount(launcher_.Session(), &count)) ? count : -1;
    }

    // How many objects carry each path as their own "res" (pictures attached to an
    // object are flagged and left out).
    std::map<std::string, int> ObjectsByPath()
    {
        std::map<std::string, int> counts;
        for (const auto& object : AllObjects(*store_)) {
            for (const auto& element : object->elements) {
                if (element->name.GetText() == L"res" && (element->flags & kElementFlagged) == 0) {
                    ++counts[WideToUtf8(element->value.GetText())];
                    break;
                }
            }
        }
        return counts;
    }

    test_support::ScannerLauncher launcher_{LUMARO_MEDIASCAN_PROGRAM};
    test_support::TemporaryFolder media_{"lumaro-sweep-media"};
    test_support::TemporaryFolder template_{"lumaro-sweep-template"};
    MediaStore* store_ = nullptr;
    std::vector<std::string> folders_;
    std::vector<std::string> files_;
    std::vector<std::string> singles_;
};

TEST_F(ScannerKillSweepTest, EveryFileIsImportedOnceWhereverTheScannerIsKilled)
{
    MakeTree();
    ASSERT_TRUE(AddScanFolder(*store_, Utf8ToWide(media_.Path()), msptMusic));
    QueueTree();

    for (const KillPoint& point : kKillPoints) {
        SCOPED_TRACE(point.name);
        ASSERT_TRUE(launcher_.Start());
        ASSERT_TRUE(monitor_test::WaitUntil(
            [&] { return point.imported == 0 ? Queued() == 0 : ImportedFiles() >= point.imported || Queued() == 0; }));
        ASSERT_TRUE(launcher_.Kill());
    }
    // Started again until it is done.
    QueueLateFile();
    ASSERT_TRUE(launcher_.Start());
    ASSERT_TRUE(FinishImport(launcher_));

    const std::map<std::string, int> objects = ObjectsByPath();
    for (const std::string& path : files_)
        EXPECT_EQ(objects.count(path) ? objects.at(path) : 0, 1) << path;
    for (const std::string& path : folders_)
        EXPECT_EQ(objects.count(path) ? objects.at(path) : 0, 1) << path;
    for (const auto& [path, count] : objects)
        EXPECT_EQ(count, 1) << path;
    LONG left = -1;
    EXPECT_EQ(launcher_.Queue()->GetCount(launcher_.Session(), &left), S_OK);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(QueryInteger(launcher_.DataFolder() + "ImportQueue.db", "select count(*) from Queue"), 0);

    const std::string data = launcher_.DataFolder();
    const test_support::ProgramOutput check = test_support::RunProgram(
        LUMARO_DBCHECK_PROGRAM, {data + "MediaLibrary.db", data + "Thumbnail.db", data + "ImportQueue.db"});
    EXPECT_EQ(check.exitStatus, 0) << check.output << check.errors;
}

} // namespace
