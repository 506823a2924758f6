// The art folder: its layout, the probes for pictures and the copies into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "idl/MediaScanPathType.h"
#include "medialib/art/ArtFolderLayout.h"
#include "medialib/art/ArtTestHelpers.h"
#include "medialib/art/FolderArt.h"
#include "platform/gfx/Bitmap.h"

using namespace art_test;

namespace {

TEST(FolderArtTest, EnsureArtFoldersMakesTheEightSubfolders)
{
    test_support::TemporaryFolder folder;
    const std::wstring art = Utf8ToWide(folder.Path() + "/Data/Images/");
    // Only the last folder of the path and its subfolders are made; with "Data" missing the call
    // fails.
    EXPECT_FALSE(EnsureArtFolders(art)) << "the data folder itself is not made";
    std::filesystem::create_directory(folder.Path() + "/Data");
    ASSERT_TRUE(EnsureArtFolders(art));
    ASSERT_TRUE(EnsureArtFolders(art)) << "existing folders are fine";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "/Data/Images"))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"MusicAlbum", "MusicArtist", "MusicGenre", "PictureAlbum", "VideoActor",
                                        "VideoAlbum", "VideoDirector", "VideoGenre"}));
    // 10 and 19 lie just outside the eight valid kinds, 11 to 18, and give an empty name instead
    // of an error.
    EXPECT_EQ(ArtSubfolder(10), L"");
    EXPECT_EQ(ArtSubfolder(19), L"");
}

TEST(FolderArtTest, FindImageFileKeepsTheJpgCandidateAfterAMiss)
{
    ArtTree tree;
    const std::wstring base = Utf8ToWide(tree.Art("VideoAlbum/Film"));
    std::wstring path;
    EXPECT_FALSE(FolderArt::FindImageFile(base, false, path));
    // A miss still fills the path, with the .jpg name that was tried.
    EXPECT_EQ(path, base + L".jpg");
    ASSERT_TRUE(WritePicture(tree.Art("VideoAlbum/Film.png"), 4, 4, L"image/png"));
    // Cleared so that the next check sees what the call itself wrote, not the value left from the
    // first miss.
    path.clear();
    // With the flag set only .jpg is accepted: the .png on disk is passed over and the .jpg name
    // comes back as after any miss.
    EXPECT_FALSE(FolderArt::FindImageFile(base, true, path));
    EXPECT_EQ(path, base + L".jpg");
    EXPECT_TRUE(FolderArt::FindImageFile(base, false, path));
    EXPECT_EQ(path, base + L".png");
    // With both files present .jpg wins, so the probe order is .jpg, then .png.
    ASSERT_TRUE(WritePicture(tree.Art("VideoAlbum/Film.jpg")));
    EXPECT_TRUE(FolderArt::FindImageFile(base, false, path));
    EXPECT_EQ(path, base + L".jpg");
}

TEST(FolderArtTest, FindForFileTriesQualifiersInOrderThenTheBareName)
{
    ArtTree tree;
    const std::wstring art = tree.ArtFolder();
    const std::vector<std::wstring> artists = {L"First", L"Second"};
    std::wstring path;
    EXPECT_FALSE(FolderArt::FindForFile(art, artMusicAlbum, L"Album", &artists, false, path));
    // After a miss with qualifiers the path holds the bare name, not "Album(First).jpg" or
    // "Album(Second).jpg".
    EXPECT_EQ(path, art + L"MusicAlbum/Album.jpg");

    ASSERT_TRUE(WritePicture(tree.Art("MusicAlbum/Album.jpg")));
    EXPECT_TRUE(FolderArt::FindForFile(art, artMusicAlbum, L"Album", &artists, false, path));
    EXPECT_EQ(path, art + L"MusicAlbum/Album.jpg");
    // The qualifier outranks the extension: a .png for the second artist beats the bare .jpg that
    // was found a moment ago.
    ASSERT_TRUE(WritePicture(tree.Art("MusicAlbum/Album(Second).png"), 4, 4, L"image/png"));
    EXPECT_TRUE(FolderArt::FindForFile(art, artMusicAlbum, L"Album", &artists, false, path));
    EXPECT_EQ(path, art + L"MusicAlbum/Album(Second).png");
    // Added last yet found first, because the order of the artists vector decides and not the age
    // of the files.
    ASSERT_TRUE(WritePicture(tree.Art("MusicAlbum/Album(First).jpg")));
    EXPECT_TRUE(FolderArt::FindForFile(art, artMusicAlbum, L"Album", &artists, false, path));
    EXPECT_EQ(path, art + L"MusicAlbum/Album(First).jpg");
    // Without qualifiers the bracketed files are ignored, although two of them now exist.
    EXPECT_TRUE(FolderArt::FindForFile(art, artMusicAlbum, L"Album", nullptr, false, path));
    EXPECT_EQ(path, art + L"MusicAlbum/Album.jpg");

    // Names the system wrote compare exactly.
    EXPECT_FALSE(FolderArt::FindForFile(art, artMusicAlbum, L"album", nullptr, false, path));
    // An album stored under another artist is not found by the qualified probe.
    const std::vector<std::wstring> other = {L"Other"};
    // The bare file would answer for any artist, so it has to go before the miss can show that
    // (First) and (Second) are not taken for "Other".
    std::filesystem::remove(tree.Art("MusicAlbum/Album.jpg"));
    EXPECT_FALSE(FolderArt::FindForFile(art, artMusicAlbum, L"Album", &other, false, path));
}

TEST(FolderArtTest, FindAlbumArtFindsAnyArtistAndTakesBracketsLiterally)
{
    ArtTree tree;
    const std::wstring art = tree.ArtFolder();
    std::wstring path;
    ASSERT_TRUE(WritePicture(tree.Art("MusicAlbum/[Live](Band).jpg")));
    // A decoy: read as a wildcard pattern, "[Live]" would stand for one letter out of L, i, v and
    // e, and "L(Band).jpg" would match.
    ASSERT_TRUE(WritePicture(tree.Art("MusicAlbum/L(Band).jpg")));
    // Two more decoys share the wanted prefix: a folder with a picture's name, and below it a file
    // whose bracket never closes. Neither may be returned, in whatever order the directory lists
    // them.
    std::filesystem::create_directory(tree.Art("MusicAlbum/[Live](Folder).jpg"));
    ASSERT_TRUE(WritePicture(tree.Art("MusicAlbum/[Live](Unclosed.jpg")));
    EXPECT_TRUE(FolderArt::FindAlbumArt(art, L"[Live]", false, path));
    EXPECT_EQ(path, art + L"MusicAlbum/[Live](Band).jpg");
    // The album name is compared with regard to case, as in FindForFile.
    EXPECT_FALSE(FolderArt::FindAlbumArt(art, L"[live]", false, path));
    EXPECT_FALSE(FolderArt::FindAlbumArt(art, L"Live", false, path)) << "no pattern: [Live] is no class of letters";

    ASSERT_TRUE(WritePicture(tree.Art("MusicAlbum/Bare.png"), 4, 4, L"image/png"));
    // A file without any artist in brackets also counts as the album's art; the last call shows
    // that the flag again shuts out .png.
    EXPECT_TRUE(FolderArt::FindAlbumArt(art, L"Bare", false, path));
    EXPECT_EQ(path, art + L"MusicAlbum/Bare.png");
    EXPECT_FALSE(FolderArt::FindAlbumArt(art, L"Bare", true, path));
}

TEST(FolderArtTest, BuildArtPathSanitisesAndTouchesNoDisk)
{
    // The folder does not exist, so the calls can succeed only by composing text, without looking
    // at the disk.
    const std::wstring art = L"/nonexistent/Images/";
    const std::vector<std::wstring> artists = {L"AC/DC", L"Ignored"};
    const std::vector<std::wstring> none;
    struct Case {
        int kind;
        std::wstring name;
        const std::vector<std::wstring>* qualifiers;
        bool jpg;
        std::wstring expected;
    };
    // Characters with a meaning in paths become percent codes, and "%" itself becomes "%25" so
    // that the codes stay unambiguous; spaces and dots are kept. Thus "../x" turns into the single
    // file name "..%2Fx" and cannot climb out of its folder. Only the first qualifier is used, and
    // an empty list acts like a null one: no brackets are added.
    const std::vector<Case> cases = {
        {artMusicAlbum, L"What?: 50%", &artists, true, art + L"MusicAlbum/What%3F%3A 50%25(AC%2FDC).jpg"},
        {artMusicAlbum, L"Album", &none, false, art + L"MusicAlbum/Album.png"},
        {artVideoGenre, L"../x", nullptr, true, art + L"VideoGenre/..%2Fx.jpg"},
        {artMusicArtist, L"A\\B", nullptr, true, art + L"MusicArtist/A%5CB.jpg"},
    };
    for (const Case& c : cases) {
        std::wstring path;
        EXPECT_TRUE(FolderArt::BuildArtPath(art, c.kind, c.name, c.qualifiers, c.jpg, path));
        EXPECT_EQ(path, c.expected);
    }
    std::wstring untouched = L"kept";
    // A kind outside the table fails and leaves the output alone, unlike the Find calls, which
    // fill the path on a miss.
    EXPECT_FALSE(FolderArt::BuildArtPath(art, 10, L"x", nullptr, true, untouched));
    EXPECT_EQ(untouched, L"kept");
}

TEST(FolderArtTest, CopyAlbumArtCopiesPerArtist)
{
    ArtTree tree;
    const std::wstring art = tree.ArtFolder();
    const std::string source = tree.Art("MusicAlbum/Album(A).jpg");
    ASSERT_TRUE(WritePicture(source, 10, 10));
    // A different size gives this file other bytes than the source, so the later comparison proves
    // that it was overwritten.
    ASSERT_TRUE(WritePicture(tree.Art("MusicAlbum/Album(B).jpg"), 20, 20));
    const std::vector<std::wstring> empty;
    // With an empty or null artist list there is no name to copy to. The check below needs a file
    // system that tells "Album(a).jpg" from the existing "Album(A).jpg".
    FolderArt::CopyAlbumArt(Utf8ToWide(source), art, L"Album", &empty);
    FolderArt::CopyAlbumArt(Utf8ToWide(source), art, L"Album", nullptr);
    EXPECT_FALSE(Exists(tree.Art("MusicAlbum/Album(a).jpg")));

    // "A" leads back to the source's own path, "a" differs from it by case alone, "B" has a file
    // already, and "C?" must be escaped to "C%3F" as in BuildArtPath.
    const std::vector<std::wstring> artists = {L"A", L"a", L"B", L"C?"};
    FolderArt::CopyAlbumArt(Utf8ToWide(source), art, L"Album", &artists);
    const auto bytes = test_support::ReadBytes(source);
    for (const char* copy : {"Album(a).jpg", "Album(B).jpg", "Album(C%3F).jpg"})
        EXPECT_EQ(test_support::ReadBytes(tree.Art(std::string("MusicAlbum/") + copy)), bytes) << copy;
    EXPECT_EQ(test_support::ReadBytes(source), bytes);
}

TEST(FolderArtTest, FindCategoryImageProbesJpgGifBmpForKinds11To18)
{
    ArtTree tree;
    const std::wstring art = tree.ArtFolder();
    std::wstring path;
    // One byte is no picture, so a hit shows that the lookup goes by file name and never decodes.
    // The files are added from the lowest rank to the highest, .bmp, .gif, .jpg, and each new one
    // must take over from the last.
    test_support::WriteBytes(tree.Art("MusicGenre/Rock.bmp"), {1});
    EXPECT_TRUE(FolderArt::FindCategoryImage(art, artMusicGenre, L"Rock", path));
    EXPECT_EQ(path, art + L"MusicGenre/Rock.bmp");
    test_support::WriteBytes(tree.Art("MusicGenre/Rock.gif"), {1});
    EXPECT_TRUE(FolderArt::FindCategoryImage(art, artMusicGenre, L"Rock", path));
    EXPECT_EQ(path, art + L"MusicGenre/Rock.gif");
    test_support::WriteBytes(tree.Art("MusicGenre/Rock.jpg"), {1});
    EXPECT_TRUE(FolderArt::FindCategoryImage(art, artMusicGenre, L"Rock", path));
    EXPECT_EQ(path, art + L"MusicGenre/Rock.jpg");
    test_support::WriteBytes(tree.Art("MusicGenre/Pop.png"), {1});
    EXPECT_FALSE(FolderArt::FindCategoryImage(art, artMusicGenre, L"Pop", path)) << "no .png here";
    // Rock has three matching files by now, so the kind alone can cause these misses; 10 and 19
    // are the neighbours of the valid range.
    for (int kind : {0, 10, 19, -1})
        EXPECT_FALSE(FolderArt::FindCategoryImage(art, kind, L"Rock", path)) << kind;
}

TEST(FolderArtTest, ImportFolderPictureFollowsTheTypeAndLetterTable)
{
    struct Case {
        int scanType;
        wchar_t letter;
        const char* subfolder;
    };
    // The scan type and the letter together choose the subfolder, and null means that nothing may
    // be written. For example, msptMovie with 'c' gives "VideoActor/Name.jpg", while
    // msptOtherVideo with 'c' gives no file.
    const std::vector<Case> cases = {
        {msptMusic, L'g', "MusicGenre"},      {msptOtherAudio, L's', "MusicArtist"},
        {msptMusicVideo, L'g', "MusicGenre"}, {msptMusic, L'a', nullptr},
        {msptMovie, L'g', "VideoGenre"},      {msptMovie, L'a', "VideoAlbum"},
        {msptMovie, L'c', "VideoActor"},      {msptMovie, L'd', "VideoDirector"},
        {msptMovie, L's', nullptr},           {msptOtherVideo, L'g', "VideoGenre"},
        {msptOtherVideo, L'a', "VideoAlbum"}, {msptOtherVideo, L'c', nullptr},
        {msptPicture, L'a', "PictureAlbum"},  {msptPicture, L'g', nullptr},
        {msptMixed, L'g', nullptr},
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps an earlier case's copy out of the listing.
        ArtTree tree;
        ASSERT_TRUE(WritePicture(tree.Media("Name/folder.jpg"), 30, 30));
        FolderArt::ImportFolderPicture(c.scanType, Utf8ToWide(tree.Media("Name")), L"Name", c.letter, tree.ArtFolder());
        std::vector<std::string> written;
        // The whole art folder is walked, so a copy in a wrong subfolder or an extra one fails the
        // case too. The subfolders themselves are skipped, as they exist from the start.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Path() + "/Images")) {
            if (entry.is_regular_file())
                written.push_back(std::filesystem::relative(entry.path(), tree.Path() + "/Images").string());
        }
        if (c.subfolder)
            EXPECT_EQ(written, std::vector<std::string>{std::string(c.subfolder) + "/Name.jpg"})
                << c.scanType << " " << char(c.letter);
        else
            EXPECT_TRUE(written.empty()) << c.scanType << " " << char(c.letter);
    }
}

TEST(FolderArtTest, ImportFolderPicturePrefersFolderJpgAndKeepsAnExistingTarget)
{
    ArtTree tree;
    // The file is named .gif but holds PNG data, so the import has to accept a source whose name
    // and content disagree.
    ASSERT_TRUE(WritePicture(tree.Media("Rock/Rock.gif"), 12, 12, L"image/png"));
    FolderArt::ImportFolderPicture(msptMusic, Utf8ToWide(tree.Media("Rock")), L"Rock", L'g', tree.ArtFolder());
    const auto fromName = test_support::ReadBytes(tree.Art("MusicGenre/Rock.jpg"));
    EXPECT_FALSE(fromName.empty()) << "<name>.gif is the source without folder.jpg";

    ASSERT_TRUE(WritePicture(tree.Media("Rock/Folder.JPG"), 50, 50));
    // The 50-pixel picture would give other bytes than the 12-pixel one, so equality shows that
    // the second import left the target alone.
    FolderArt::ImportFolderPicture(msptMusic, Utf8ToWide(tree.Media("Rock")), L"Rock", L'g', tree.ArtFolder());
    EXPECT_EQ(test_support::ReadBytes(tree.Art("MusicGenre/Rock.jpg")), fromName) << "an existing target stays";

    // A new name is needed here, because the Rock target now exists and would block any further
    // import. The widths 12 and 50 tell which source was used.
    ASSERT_TRUE(WritePicture(tree.Media("Pop/Pop.jpg"), 12, 12));
    ASSERT_TRUE(WritePicture(tree.Media("Pop/Folder.JPG"), 50, 50));
    FolderArt::ImportFolderPicture(msptMusic, Utf8ToWide(tree.Media("Pop")), L"Pop", L'g', tree.ArtFolder());
    std::unique_ptr<Bitmap> picture;
    ASSERT_EQ(Bitmap::FromFile(Utf8ToWide(tree.Art("MusicGenre/Pop.jpg")), &picture), S_OK);
    EXPECT_EQ(picture->GetWidth(), 50) << "\"Folder.JPG\" comes before <name>.jpg";
    // "Empty" was never created below the media folder; the import must get by without a source
    // and leave no file.
    FolderArt::ImportFolderPicture(msptMusic, Utf8ToWide(tree.Media("Empty")), L"Empty", L'g', tree.ArtFolder());
    EXPECT_FALSE(Exists(tree.Art("MusicGenre/Empty.jpg")));
}

} // namespace
