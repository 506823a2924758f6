// What the scanner finds at an entry's path: each kind of entry, links to each, and
// missing paths with and without their scan folder.
#include <gtest/gtest.h>

#include "LumaroMediaScan/PathStatus.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using test_support::TemporaryFolder;

TEST(PathStatusTest, EachKindOfEntryAndLinksToThem)
{
    const TemporaryFolder root("lumaro-path-status");
    std::ofstream(root.File("track.mp3")) << "x";
    std::filesystem::create_directory(root.File("album"));
    // The link is newer than its target: a linked file's time is its target's.
    const timespec targetTimes[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, root.File("track.mp3").c_str(), targetTimes, 0), 0);
    std::filesystem::create_symlink(root.File("track.mp3"), root.File("link.mp3"));
    std::filesystem::create_directory_symlink(root.File("album"), root.File("linked-album"));
    std::filesystem::create_symlink(root.File("gone.mp3"), root.File("dangling.mp3"));
    std::filesystem::create_symlink(root.File("loop.mp3"), root.File("loop.mp3"));
    ASSERT_EQ(::mkfifo(root.File("pipe.mp3").c_str(), 0600), 0);

    const std::wstring scanFolder = Utf8ToWide(root.Path());
    const struct {
        const char* name;
        PathKind kind;
        time_t lastWrite;
    } cases[] = {
        {"track.mp3", PathKind::File, 1000000000}, {"link.mp3", PathKind::File, 1000000000},
        {"album", PathKind::Folder, -1},           {"linked-album", PathKind::Other, -1},
        {"pipe.mp3", PathKind::Other, -1},         {"dangling.mp3", PathKind::Gone, 0},
        {"missing.mp3", PathKind::Gone, 0},        {"track.mp3/below", PathKind::Gone, 0},
        {"loop.mp3", PathKind::Unreadable, 0},
    };
    for (const auto& c : cases) {
        const PathStatus status = ReadPathStatus(Utf8ToWide(root.File(c.name)), scanFolder);
        EXPECT_EQ(status.kind, c.kind) << c.name;
        if (c.lastWrite != -1) {
            EXPECT_EQ(status.lastWrite.tv_sec, c.lastWrite) << c.name;
        }
        EXPECT_EQ(FAILED(status.error), c.kind == PathKind::Unreadable) << c.name;
    }

    // A file's size is its target's.
    EXPECT_EQ(ReadPathStatus(Utf8ToWide(root.File("link.mp3")), scanFolder).size, 1u);

    // Without its scan folder a missing path says nothing about the files.
    const PathStatus unmounted =
        ReadPathStatus(Utf8ToWide(root.File("share/track.mp3")), Utf8ToWide(root.File("share")));
    EXPECT_EQ(unmounted.kind, PathKind::Unreadable);
    EXPECT_TRUE(FAILED(unmounted.error));
    EXPECT_EQ(ReadPathStatus(Utf8ToWide(root.File("share/track.mp3")), L"").kind, PathKind::Gone);
}

} // namespace
