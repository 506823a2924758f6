/*
 * Checks how paths are matched against the scan folders kept in a media store and against the data
 * and images folders. Rows go into the store first, then a load copies them into the context's
 * folder tree, and the path questions are answered from that tree, so a row added later stays
 * unseen until the next load. Matching works on whole path components and respects case, and the
 * innermost folder wins. The last test sets the data and images folders directly on a context of
 * its own.
 */
#include <gtest/gtest.h>

#include "medialib/context/AppObjectState.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/StoreTestHelpers.h"

#include <string>
#include <vector>

namespace {

// The temporary folder is declared first, so it is destroyed after the context that was filled
// from the store inside it.
class AppObjectStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterMediaStorePath(0, folder_.Library(), folder_.DataFolder(), 1033, 5000);
        store_ = GetMediaStore(0);
        ASSERT_NE(store_, nullptr);
    }

    // Writes one row to the store and leaves context_ untouched until Load runs. The file format
    // and defaults are the same for each row, which lets the lookup test expect "t" and "Rock"
    // from whichever record it finds.
    void AddFolder(const std::wstring& path, int type, const std::wstring& scanFormat = L"")
    {
        MediaScanRecord row;
        row.Path = path;
        row.Type = type;
        row.ScanFormat = scanFormat;
        row.FileFormat = L"t";
        row.Additional = L"Rock";
        row.Dir = 1;
        BOOL changed = FALSE;
        ASSERT_EQ(store_->SetScanFolder(row, FALSE, &changed), S_OK);
    }

    // Fills context_ from the store and checks that the counter handed back with the tree is the
    // one the store holds at that moment. Without records the tree still answers path questions
    // but has no details to hand out.
    void Load(bool withRecords = true)
    {
        DWORD counter = 0;
        ASSERT_EQ(FolderTree::LoadScanFolders(context_, withRecords, &counter), S_OK);
        DWORD stored = 0;
        ASSERT_EQ(store_->GetScanFolderCounter(&stored), S_OK);
        EXPECT_EQ(counter, stored);
    }

    store_test::TemporaryFolder folder_;
    MediaStore* store_ = nullptr;
    AppObjectState context_;
};

TEST_F(AppObjectStateTest, FindsTheInnermostScanFolderByWholeComponents)
{
    // The rows cover nesting, two paths that differ only in case, and the types -1 and 0, whose
    // folders must not be found after the load.
    AddFolder(L"/m/Media", msptMixed);
    AddFolder(L"/m/Media/Music", msptMusic, L"g\\s\\a");
    AddFolder(L"/m/media", msptMovie);
    AddFolder(L"/n/TV", msptOtherVideo);
    AddFolder(L"/x/Removed", -1);
    AddFolder(L"/x/Undetermined", 0);
    Load();

    // Kind doubles as the expected scan type and as the "not found" mark. "/m/Mediathek/a.avi"
    // begins with the characters of "/m/Media" but has a different second component, so it belongs
    // to no folder.
    const struct {
        const wchar_t* path;
        int kind; // 0: in no scan folder
        bool exact;
    } cases[] = {
        {L"/m/Media/Film/a.avi", msptMixed, false},
        {L"/m/Media", msptMixed, true},
        {L"/m/Media/", msptMixed, true},
        {L"/m/Media/Music/b.mp3", msptMusic, false},
        {L"/m/Media/Music", msptMusic, true},
        {L"/m/media/a.avi", msptMovie, false},
        {L"/m/Mediathek/a.avi", 0, false},
        {L"/m/MEDIA/a.avi", 0, false},
        {L"/m", 0, false},
        {L"/n/TV/show.ts", msptOtherVideo, false},
        {L"/x/Removed/a.mp3", 0, false},
        {L"/x/Undetermined/a.mp3", 0, false},
        {L"", 0, false},
    };
    // The three questions must agree on one path: "/m/Media/" is found, lies in a scan folder and
    // is itself one despite the trailing slash, while "/m/Media/Film/a.avi" passes just the first
    // two.
    for (const auto& c : cases) {
        std::shared_ptr<ScanFolderRecord> record;
        EXPECT_EQ(context_.FindScanFolder(c.path, &record), c.kind != 0) << c.path;
        EXPECT_EQ(context_.IsInScanFolder(c.path), c.kind != 0) << c.path;
        EXPECT_EQ(context_.IsScanFolder(c.path), c.exact) << c.path;
        if (c.kind != 0) {
            ASSERT_NE(record, nullptr) << c.path;
            EXPECT_EQ(record->scanType, c.kind) << c.path;
            EXPECT_EQ(record->fileNamePattern, L"t");
            EXPECT_EQ(record->defaultsText, L"Rock");
        }
    }

    // For a rename a path also counts when a scan folder lies below it: "/m" is in no scan folder,
    // yet renaming it would move "/m/Media".
    EXPECT_TRUE(context_.IsInScanFolderForRename(L"/m"));
    EXPECT_TRUE(context_.IsInScanFolderForRename(L"/m/Media/Film"));
    EXPECT_FALSE(context_.IsInScanFolderForRename(L"/m/Other"));
    EXPECT_FALSE(context_.IsInScanFolderForRename(L"/q"));

    // "/m/Media/Music" is missing from the roots because "/m/Media" already covers it; the folders
    // of type -1 and 0 are missing too.
    EXPECT_EQ(context_.GetScanFolderRoots(), (std::vector<std::wstring>{L"/m/Media", L"/m/media", L"/n/TV"}));
    // This question looks downwards: is there a scan folder at or below the path?
    // "/m/Media/Music/Live" lies inside one but has none beneath it, so the answer is no.
    EXPECT_TRUE(context_.HasScanFolderOnRoot(L"/m"));
    EXPECT_TRUE(context_.HasScanFolderOnRoot(L"/m/Media"));
    EXPECT_TRUE(context_.HasScanFolderOnRoot(L"/"));
    EXPECT_FALSE(context_.HasScanFolderOnRoot(L"/mnt/usb"));
    EXPECT_FALSE(context_.HasScanFolderOnRoot(L"/m/Media/Music/Live"));
}

TEST_F(AppObjectStateTest, LevelLettersFollowTheParsedPattern)
{
    AddFolder(L"/m/Music", msptMusic, L"g\\s\\a");
    Load();
    std::shared_ptr<ScanFolderRecord> record;
    ASSERT_TRUE(context_.FindScanFolder(L"/m/Music/x.mp3", &record));
    // Until the pattern is parsed, each depth gives 0, including the out-of-range -1.
    for (int depth = -1; depth < 4; ++depth)
        EXPECT_EQ(record->LevelLetter(depth), 0) << depth;
    record->ParseDirectoryPattern();
    // Letters count from the innermost folder outwards: for g\s\a, depth 0 is the last letter a,
    // depth 2 is g, and depth 3 is past the pattern and gives 0.
    const wchar_t expected[] = {L'a', L's', L'g', 0};
    for (int depth = 0; depth < 4; ++depth)
        EXPECT_EQ(record->LevelLetter(depth), expected[depth]) << depth;
    EXPECT_EQ(ScanFolderRecord().scanType, msptMixed);
}

TEST_F(AppObjectStateTest, ReloadReplacesTheTreeAndRecordsAreOptional)
{
    AddFolder(L"/m/A", msptMusic);
    Load(false);
    // Starts out non-null so that the check below proves the lookup cleared it: the folder is
    // found, but a tree loaded without records has none to return.
    std::shared_ptr<ScanFolderRecord> record = std::make_shared<ScanFolderRecord>();
    EXPECT_TRUE(context_.FindScanFolder(L"/m/A/x", &record));
    EXPECT_EQ(record, nullptr);
    // Storing the same path again with type -1 takes the folder out at the next load, which must
    // also drop it from the tree built earlier.
    AddFolder(L"/m/A", -1);
    AddFolder(L"/m/B", msptMusic);
    Load();
    EXPECT_FALSE(context_.IsInScanFolder(L"/m/A/x"));
    EXPECT_TRUE(context_.IsInScanFolder(L"/m/B/x"));
}

TEST(AppObjectStateFoldersTest, ImagesAndDataFolders)
{
    AppObjectState context;
    // The folder is set with a trailing slash and returned unchanged, yet "/d/lumaro" without the
    // slash must still count as inside it.
    context.SetDataFolder(L"/d/lumaro/");
    FolderTree::AddImagesFolder(context, L"/d/lumaro/Images");
    EXPECT_EQ(context.DataFolder(), L"/d/lumaro/");
    const struct {
        const wchar_t* path;
        bool inData;
        bool inImages;
    } cases[] = {
        {L"/d/lumaro", true, false},
        {L"/d/lumaro/MediaLibrary.db", true, false},
        {L"/d/lumaro/Images", true, true},
        {L"/d/lumaro/Images/Music Album/a.jpg", true, true},
        {L"/d/lumaro/images/a.jpg", true, false},
        {L"/d/lumaro2/a", false, false},
        {L"/d", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(context.IsInDataFolder(c.path), c.inData) << c.path;
        EXPECT_EQ(context.IsInImagesFolder(c.path), c.inImages) << c.path;
    }
    DWORD counter = 0;
    // Setting folders on a context is not enough to load scan folders: here the load has to report
    // E_FAIL.
    EXPECT_EQ(FolderTree::LoadScanFolders(context, true, &counter), E_FAIL);
}

} // namespace
