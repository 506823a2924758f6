// Folder paths as the store splits, compares and rewrites them, the host text of a
// server address, and deletion from disk without following links.
#include "medialib/store/paths/FolderPath.h"
#include "medialib/store/edits/FileRemoval.h"
#include "medialib/store/query/ServerAddress.h"
#include "platform/text/Utf.h"

#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace store_test;

namespace {

// A trailing slash counts as ending an empty last component, so "/music/a/" gives the parent
// "/music/a" and not "/music". The root, the empty text and a name without a slash have no parent.
TEST(FolderPathTest, ParentFolders)
{
    const struct {
        const wchar_t* path;
        bool found;
        const wchar_t* parent;
    } cases[] = {
        {L"/music/a/x.mp3", true, L"/music/a"},
        {L"/music/a/", true, L"/music/a"},
        {L"/x.mp3", true, L"/"},
        {L"/music", true, L"/"},
        {L"/", false, L""},
        {L"", false, L""},
        {L"x.mp3", false, L""},
    };
    for (const auto& c : cases) {
        // The output starts with a marker text, so the cases without a parent also prove that a
        // false return leaves the caller's string alone.
        std::wstring parent = L"unchanged";
        EXPECT_EQ(GetParentFolder(c.path, &parent), c.found) << c.path;
        EXPECT_EQ(parent, c.found ? std::wstring(c.parent) : L"unchanged") << c.path;
    }
}

TEST(FolderPathTest, PrefixesAreWholeComponents)
{
    EXPECT_EQ(TrimTrailingSlash(L"/music/"), L"/music");
    EXPECT_EQ(TrimTrailingSlash(L"/"), L"/");
    // The root already ends in a slash. Adding another would give "//", which is the prefix of no
    // normal path.
    EXPECT_EQ(FolderPrefix(L"/"), L"/");
    EXPECT_EQ(FolderPrefix(L"/music"), L"/music/");

    EXPECT_TRUE(IsPathAtOrBelow(L"/music/A", L"/music/A"));
    EXPECT_TRUE(IsPathAtOrBelow(L"/music/A/x.mp3", L"/music/A"));
    // A bare text comparison would accept this path, because "/music/AB" begins with "/music/A".
    // The character after the prefix has to be a slash or the end.
    EXPECT_FALSE(IsPathAtOrBelow(L"/music/AB/y.mp3", L"/music/A"));
    EXPECT_FALSE(IsPathAtOrBelow(L"/music/a/x.mp3", L"/music/A"));
    EXPECT_TRUE(IsPathAtOrBelow(L"/music", L"/"));

    // A null result marks a text outside oldPath, for which the call must return false and leave
    // its output alone. The last two cases move paths from and to the root, where the slash must
    // be neither lost nor doubled: "/old/x.mp3" becomes "/x.mp3".
    const struct {
        const wchar_t* text;
        const wchar_t* oldPath;
        const wchar_t* newPath;
        const wchar_t* result;
    } cases[] = {
        {L"/music/A", L"/music/A", L"/music/B", L"/music/B"},
        {L"/music/A/x.mp3", L"/music/A", L"/music/B", L"/music/B/x.mp3"},
        {L"/music/AB/y.mp3", L"/music/A", L"/music/B", nullptr},
        {L"/music/a/y.mp3", L"/music/A", L"/music/B", nullptr},
        {L"/music/x.mp3", L"/", L"/old", L"/old/music/x.mp3"},
        {L"/old/x.mp3", L"/old", L"/", L"/x.mp3"},
    };
    for (const auto& c : cases) {
        std::wstring result = L"unchanged";
        EXPECT_EQ(ReplacePathPrefix(c.text, c.oldPath, c.newPath, &result), c.result != nullptr) << c.text;
        EXPECT_EQ(result, c.result ? std::wstring(c.result) : L"unchanged") << c.text;
    }
}

TEST(FolderPathTest, NamesExtensionsAndPlainPaths)
{
    // The extension keeps its dot and its case. The next check has a dot in the folder name "a.b",
    // which must not be taken for one.
    EXPECT_EQ(FileExtension(L"/m/a.b/song.MP3"), L".MP3");
    EXPECT_EQ(FileExtension(L"/m/a.b/song"), L"");
    EXPECT_EQ(LastPathComponent(L"/m/Live"), L"Live");
    EXPECT_EQ(LastPathComponent(L"/"), L"");

    EXPECT_TRUE(IsPlainAbsolutePath(L"/m/a.mp3"));
    // Just the whole components "." and ".." are refused; "..a" and "b." are ordinary names that
    // contain dots.
    EXPECT_TRUE(IsPlainAbsolutePath(L"/m/..a/b."));
    EXPECT_FALSE(IsPlainAbsolutePath(L"m/a.mp3"));
    EXPECT_FALSE(IsPlainAbsolutePath(L""));
    EXPECT_FALSE(IsPlainAbsolutePath(L"/m/../etc/passwd"));
    EXPECT_FALSE(IsPlainAbsolutePath(L"/m/./a.mp3"));
    EXPECT_FALSE(IsPlainAbsolutePath(L"/m/.."));
}

TEST(FolderPathTest, ServerAddressTextStartsWithTheLowestByte)
{
    // Read from the low end, 0x0100007F is 7F, 00, 00, 01, which is 127.0.0.1. The port is an
    // ordinary number and is not swapped.
    EXPECT_EQ(FormatServerAddress({0x0100007F, 61210}), L"127.0.0.1:61210");
    EXPECT_EQ(FormatServerAddress({0x0A01A8C0, 80}), L"192.168.1.10:80");
}

void WriteFile(const std::string& path)
{
    // The temporary stream closes at the end of the statement, so the byte is on disk before the
    // caller goes on. The parent folder must exist.
    std::ofstream(path) << "x";
}

TEST(FolderPathTest, FolderRemovalDeletesLinksButNotTheirTargets)
{
    TemporaryFolder folder;
    const std::string victim = folder.File("victim");
    const std::string outside = folder.File("outside");
    ASSERT_EQ(mkdir(victim.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((victim + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    WriteFile(victim + "/sub/a.mp3");
    WriteFile(outside + "/keep.mp3");
    // One link points to a folder and the next to a file, since a recursive removal could follow
    // either kind.
    ASSERT_EQ(symlink(outside.c_str(), (victim + "/link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep.mp3").c_str(), (victim + "/sub/file-link").c_str()), 0);

    EXPECT_EQ(RemoveFileOrFolder(Utf8ToWide(victim)), S_OK);
    // symlink_status examines the entry itself, so a link left behind would count as existing even
    // if it led nowhere.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(victim)));
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep.mp3"));

    WriteFile(folder.File("single.mp3"));
    EXPECT_EQ(RemoveFileOrFolder(Utf8ToWide(folder.File("single.mp3"))), S_OK);
    EXPECT_FALSE(std::filesystem::exists(folder.File("single.mp3")));
    EXPECT_EQ(RemoveFileOrFolder(Utf8ToWide(folder.File("missing"))), E_FAIL);
}

TEST(FolderPathTest, LinksOnTheWayBelowAFolderAreSeen)
{
    TemporaryFolder folder;
    const std::wstring root = Utf8ToWide(folder.Path());
    ASSERT_EQ(mkdir(folder.File("real").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/etc", folder.File("link").c_str()), 0);
    EXPECT_FALSE(PassesThroughLink(root, root + L"/real/x.mp3"));
    // A link in the last place is not on the way to anything, so the answer is false; one
    // component further down it is true.
    EXPECT_FALSE(PassesThroughLink(root, root + L"/link"));
    EXPECT_TRUE(PassesThroughLink(root, root + L"/link/passwd"));
    // A folder on the way that does not exist gives the same answer as a link, so callers get true
    // wherever the way could not be confirmed.
    EXPECT_TRUE(PassesThroughLink(root, root + L"/missing/x.mp3"));
    // "realx" begins with the text of "real" but does not lie below it, and a path outside the
    // folder is also answered with true.
    EXPECT_TRUE(PassesThroughLink(root + L"/real", root + L"/realx/y"));
}

}
