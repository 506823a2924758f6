// How many folder levels lie below a folder, counted along its first sub-folder in
// the walk's order at each level, on small temporary trees.
#include <gtest/gtest.h>

#include "LumaroMediaScan/FolderListing.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using test_support::TemporaryFolder;

struct DepthCase {
    const char* what;
    // Folders to make (ending with "/"), files and, after "->", symbolic links to a
    // folder of the tree.
    std::vector<std::string> entries;
    int depth;
};

TEST(SubfolderDepthTest, FollowsTheFirstListedSubfolderAtEachLevel)
{
    const DepthCase cases[] = {
        {"files only", {"t1.mp3", "t2.mp3", "folder.jpg"}, 0},
        {"one level", {"t.mp3", "Album/", "Album/t.mp3"}, 1},
        {"the first folder ignoring case decides, not the deepest", {"b/", "b/c/", "b/c/d/", "A/", "A/t.mp3"}, 1},
        {"the same names the other way", {"B/", "a/", "a/c/", "a/c/d/"}, 3},
        {"names differing only in case: the exact text breaks the tie", {"X/", "x/", "x/y/"}, 1},
        {"hidden folders are not listed", {".cache/", ".cache/a/", "z/"}, 1},
        {"a link to a folder is not listed", {"m/", "z/", "z/1/", "z/1/2/", "a -> z"}, 1},
        {"a file sorted before the folder", {"0.mp3", "1/", "1/2/"}, 2},
    };
    for (const DepthCase& depthCase : cases) {
        const TemporaryFolder root("lumaro-subfolder-depth");
        for (const std::string& entry : depthCase.entries) {
            if (const size_t arrow = entry.find(" -> "); arrow != std::string::npos)
                std::filesystem::create_directory_symlink(root.File(entry.substr(arrow + 4)),
                                                          root.File(entry.substr(0, arrow)));
            else if (entry.back() == '/')
                std::filesystem::create_directories(root.File(entry));
            else
                std::ofstream(root.File(entry)) << "x";
        }
        EXPECT_EQ(SubfolderDepth(Utf8ToWide(root.Path())), depthCase.depth) << depthCase.what;
    }
}

TEST(SubfolderDepthTest, AFolderThatCannotBeListedHasNone)
{
    const TemporaryFolder root("lumaro-subfolder-depth");
    EXPECT_EQ(SubfolderDepth(Utf8ToWide(root.File("missing"))), 0);
    // A sub-folder whose name is not UTF-8 cannot be named as a wide path: not listed.
    std::filesystem::create_directories(root.File("\xff\xfe/deeper"));
    EXPECT_EQ(SubfolderDepth(Utf8ToWide(root.Path())), 0);
}

} // namespace
