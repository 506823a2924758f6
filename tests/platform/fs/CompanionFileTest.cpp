/*
 * Exercises the look-up of files and folders by name without regard to letter case: by stem, by
 * name, and by relative path. It also settles how long a folder listing may be reused: a plain
 * look-up sees each change at once, a CompanionListingHold keeps the first listing while it lives,
 * and BeginCompanionRound starts a stretch of look-ups that trusts a listing checked once. The
 * fixture creates the files in a temporary folder and passes its path on in wide form. In the
 * tests of reuse, the order of creating, removing and looking up is the point and must be kept.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "IsolatedFolders.h"
#include "platform/fs/CompanionFile.h"
#include "platform/text/Utf.h"

namespace {

class CompanionFileTest : public ::testing::Test {
protected:
    // Returns the full path in the form the look-ups report, ready to compare. The stream is a
    // temporary and closes at the end of its statement, so the file exists and the folder has
    // changed on return. The name is appended directly, so the folder's path has to end with a
    // slash.
    std::wstring Touch(const std::string& name)
    {
        std::ofstream(folder_.Path() + name) << "x";
        return Utf8ToWide(folder_.Path() + name);
    }
    bool Find(const std::wstring& name, std::wstring& path)
    {
        return FindCompanionFile(Utf8ToWide(folder_.Path()), name, path);
    }
    // Waits until the folder's last change lies more than a second back: only then is
    // a listing of it kept (file times tick coarsely).
    void WaitUntilSettled()
    {
        struct stat status {};
        ASSERT_EQ(::stat(folder_.Path().c_str(), &status), 0);
        // Whole seconds drop the fraction, hence 2 and not 1. A change at 100.9 reads as 100:
        // waiting for 102 leaves at least 1.1 seconds, while 101 could leave just 0.1.
        const time_t settledAt = std::max(status.st_mtim.tv_sec, status.st_ctim.tv_sec) + 2;
        while (std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) < settledAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    folder_test::TemporaryFolder folder_;
};

TEST_F(CompanionFileTest, FilesWithAStemIgnoreCaseAndSkipFolders)
{
    // A match is the stem followed by a dot, in any case. That leaves out song-2.mp3, songs.mp3
    // and so.mp3, and also the bare "song".
    for (const char* name : {"Song.mp3", "song.JPG", "song-2.mp3", "songs.mp3", "song", "SONG.x.y", "so.mp3"})
        Touch(name);
    std::filesystem::create_directory(folder_.Path() + "song.dir");
    // The entry already there must survive: matches are appended to the list, not put in its
    // place.
    std::vector<std::wstring> names = {L"kept"};
    FindFilesWithStem(Utf8ToWide(folder_.Path()), L"song", names);
    // The matches are sorted without regard to case. Byte order would put SONG.x.y first and
    // song.JPG last.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"kept", L"song.JPG", L"Song.mp3", L"SONG.x.y"}));
    names.clear();
    // A folder that does not exist counts as one without matches.
    FindFilesWithStem(Utf8ToWide(folder_.Path() + "missing/"), L"song", names);
    EXPECT_TRUE(names.empty());

    // Only the names the caller wants; a wanted folder is still no file.
    const auto wanted = [](std::wstring_view name) { return name.ends_with(L".JPG") || name.ends_with(L".dir"); };
    FindFilesWithStem(Utf8ToWide(folder_.Path()), L"song", names, wanted);
    EXPECT_EQ(names, std::vector<std::wstring>{L"song.JPG"});
}

TEST_F(CompanionFileTest, ExactNameFirstThenAnyCase)
{
    std::wstring path;
    EXPECT_FALSE(Find(L"folder.jpg", path));

    const std::wstring upper = Touch("FOLDER.JPG");
    ASSERT_TRUE(Find(L"folder.jpg", path));
    EXPECT_EQ(path, upper);

    // A second spelling: the first in byte order wins, an exact one before both.
    Touch("Folder.jpg");
    // Capitals come before small letters in byte order, so FOLDER.JPG precedes Folder.jpg.
    ASSERT_TRUE(Find(L"folder.jpg", path));
    EXPECT_EQ(path, upper);
    const std::wstring exact = Touch("folder.jpg");
    ASSERT_TRUE(Find(L"folder.jpg", path));
    EXPECT_EQ(path, exact);
    // With three spellings present, the one asked for exactly is returned, not the first in order.
    ASSERT_TRUE(Find(L"Folder.jpg", path));
    EXPECT_EQ(path, Utf8ToWide(folder_.Path() + "Folder.jpg"));
}

TEST_F(CompanionFileTest, OnlyFilesAndLinksToFilesCount)
{
    // A folder whose name matches must not be taken for the picture.
    std::filesystem::create_directory(folder_.Path() + "Song.JPG");
    std::wstring path;
    EXPECT_FALSE(Find(L"song.jpg", path));

    Touch("real.bin");
    ASSERT_EQ(::symlink((folder_.Path() + "real.bin").c_str(), (folder_.Path() + "SONG.gif").c_str()), 0);
    ASSERT_TRUE(Find(L"song.gif", path));
    // The answer is the link's own path in its spelling on disk, not that of the file it points
    // to.
    EXPECT_EQ(path, Utf8ToWide(folder_.Path() + "SONG.gif"));
}

TEST_F(CompanionFileTest, PathsAreProbedComponentByComponent)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder_.Path() + "Images/Buttons");
    Touch("Images/Buttons/OK.png");
    Touch("images.png");
    const std::wstring base = Utf8ToWide(folder_.Path());
    // A null expectation means not found: a missing folder on the way, a file where a folder is
    // needed, and a folder where the path should end in a file.
    const struct {
        const wchar_t* relative;
        const char* expected;
    } cases[] = {
        {L"images/buttons/ok.png", "Images/Buttons/OK.png"},
        {L"IMAGES/BUTTONS/ok.PNG", "Images/Buttons/OK.png"},
        {L"images/other/ok.png", nullptr},
        {L"images.png/x", nullptr},
        {L"images", nullptr},
        {L"Images.PNG", "images.png"},
    };
    for (const auto& c : cases) {
        std::wstring path;
        const bool found = FindCompanionPath(base, c.relative, path);
        EXPECT_EQ(found, c.expected != nullptr) << WideToUtf8(c.relative);
        if (found && c.expected) {
            EXPECT_EQ(path, Utf8ToWide(folder_.Path() + c.expected)) << WideToUtf8(c.relative);
        }
    }
    std::wstring path;
    ASSERT_TRUE(FindCompanionFolder(base, L"IMAGES", path));
    // A folder comes back with a closing slash, so names can be appended to it.
    EXPECT_EQ(path, Utf8ToWide(folder_.Path() + "Images/"));
    EXPECT_FALSE(FindCompanionFolder(base, L"images.png", path));
    // An exact folder comes first, and the probe never goes back to another spelling.
    fs::create_directories(folder_.Path() + "images");
    ASSERT_TRUE(FindCompanionFolder(base, L"images", path));
    EXPECT_EQ(path, Utf8ToWide(folder_.Path() + "images/"));
    // The first case above found this path through Images. Now the exact but empty images is
    // chosen for the first component, and the search ends there.
    EXPECT_FALSE(FindCompanionPath(base, L"images/buttons/ok.png", path));
}

TEST_F(CompanionFileTest, AChangedFolderIsListedAgain)
{
    Touch("a.mp3");
    std::wstring path;
    // The miss comes first on purpose: it gives the look-up a chance to keep a listing without the
    // cover, which the next one must not use.
    EXPECT_FALSE(Find(L"cover.jpg", path));
    const std::wstring added = Touch("Cover.JPG");
    ASSERT_TRUE(Find(L"cover.jpg", path));
    EXPECT_EQ(path, added);
    std::filesystem::remove(folder_.Path() + "Cover.JPG");
    // A removal has to be noticed just like an addition.
    EXPECT_FALSE(Find(L"cover.jpg", path));
}

TEST_F(CompanionFileTest, AHeldListingStandsUntilTheLastHoldEnds)
{
    Touch("a.mp3");
    std::wstring path;
    {
        const CompanionListingHold hold;
        // This look-up makes the listing that the hold then keeps.
        EXPECT_FALSE(Find(L"cover.jpg", path));
        Touch("Cover.JPG");
        {
            // Ends at once. Holds nest, so its end must not release the listing while the outer
            // one lives.
            const CompanionListingHold inner;
        }
        // The folder as first listed under the hold, though it changed since.
        EXPECT_FALSE(Find(L"cover.jpg", path));
        const std::wstring exact = Touch("cover.jpg");
        // An exact name is found although the held listing lacks it; only the search for other
        // spellings relies on that listing.
        ASSERT_TRUE(Find(L"cover.jpg", path));
        EXPECT_EQ(path, exact);
        // Removed before the hold ends, so that afterwards Cover.JPG is the sole spelling left and
        // only a fresh listing can find it.
        std::filesystem::remove(folder_.Path() + "cover.jpg");
    }
    ASSERT_TRUE(Find(L"cover.jpg", path));
    EXPECT_EQ(path, Utf8ToWide(folder_.Path() + "Cover.JPG"));
}

TEST_F(CompanionFileTest, ARoundAnswersFromTheCheckedListingAndTheNextRoundSeesChanges)
{
    const std::wstring cover = Touch("cover.jpg");
    const std::wstring side = Touch("Side.JPG");
    Touch("a.mp3");
    std::filesystem::create_directory(folder_.Path() + "art");
    Touch("art/x.jpg");
    // Without the wait the folder would count as just changed, no listing would be kept, and the
    // round would have nothing to answer from.
    WaitUntilSettled();
    std::wstring path;
    // Lives to the end of the test, across all three rounds.
    const CompanionListingHold hold;
    BeginCompanionRound();
    ASSERT_TRUE(Find(L"cover.jpg", path));
    EXPECT_EQ(path, cover);
    ASSERT_TRUE(Find(L"side.jpg", path));
    EXPECT_EQ(path, side);
    EXPECT_FALSE(Find(L"a.jpg", path));
    // The round takes the listing's word, checked at its first look-up: a name added
    // since is not looked at.
    const std::wstring added = Touch("a.jpg");
    // Stricter than a hold alone: within the round even an exact name that exists on disk is not
    // found.
    EXPECT_FALSE(Find(L"a.jpg", path));
    // A name that is no entry of the folder is looked at as before.
    EXPECT_TRUE(Find(L"art/x.jpg", path));
    // A parent reference never appears in a listing, so its absence there must not count as a
    // miss.
    EXPECT_TRUE(FindCompanionFolder(Utf8ToWide(folder_.Path()), L"..", path));
    // The next round finds the folder changed and looks at each name again.
    BeginCompanionRound();
    ASSERT_TRUE(Find(L"a.jpg", path));
    EXPECT_EQ(path, added);
    std::filesystem::remove(folder_.Path() + "cover.jpg");
    // This round found the folder changed at its first look-up and so checks the disk for each
    // name, which is why the removal shows without a new round.
    EXPECT_FALSE(Find(L"cover.jpg", path));
    BeginCompanionRound();
    EXPECT_FALSE(Find(L"cover.jpg", path));
}

} // namespace
