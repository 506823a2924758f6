// The Images folder's names: picture files, sub-folder kinds and decoded titles.
#include <gtest/gtest.h>

#include "LumaroMediaScan/ImagesFolder.h"
#include "platform/text/Utf.h"

#include <string>

namespace {

TEST(ImagesFolderTest, DecodePercentEscapes)
{
    // An escape takes the two characters after the % and counts a character that is no hex digit
    // as 0. So "%g1" gives 1, and "%%41" reads "%4" as 4 and leaves the "1". With fewer than two
    // characters left, the text stays as it is. Results with a null character are built with an
    // explicit length, which a plain literal would cut short.
    const struct {
        std::wstring text;
        std::wstring decoded;
    } cases[] = {
        {L"AC%2FDC", L"AC/DC"},
        {L"100%", L"100%"},
        {L"x%4", L"x%4"},
        {L"%zz", std::wstring(1, L'\0')},
        {L"%zzAB", std::wstring(L"\0AB", 3)},
        {L"a%3a%3Ab", L"a::b"},
        {L"%g1", L"\x01"},
        {L"%%41",
         L"\x04"
         L"1"},
        {L"", L""},
    };
    for (const auto& row : cases) {
        std::wstring text = row.text;
        DecodePercentEscapes(text);
        EXPECT_EQ(text, row.decoded) << WideToUtf8(row.text);
    }
    EXPECT_EQ(ImagesFolderTitle(L"/d/Images/MusicArtist/AC%2FDC.jpg"), L"AC/DC");
    // Only the last dot starts the extension, so the dots within the name stay.
    EXPECT_EQ(ImagesFolderTitle(L"/d/Images/VideoActor/A. B. Name.gif"), L"A. B. Name");
}

TEST(ImagesFolderTest, KindsAndPictureFiles)
{
    // The folder directly above the file decides the kind and must match in case, while the
    // extension may be in either case. A wrong folder or extension gives -1.
    const struct {
        const wchar_t* path;
        int kind;
    } cases[] = {
        {L"/d/Images/MusicAlbum/x.jpg", 11},
        {L"/d/Images/MusicArtist/AC%2FDC.JPG", 12},
        {L"/d/Images/MusicGenre/Rock.gif", 13},
        {L"/d/Images/PictureAlbum/x.bmp", 14},
        {L"/d/Images/VideoAlbum/x.jpg", 15},
        {L"/d/Images/VideoActor/x.jpg", 16},
        {L"/d/Images/VideoDirector/x.jpg", 17},
        {L"/d/Images/VideoGenre/x.jpg", 18},
        {L"/d/Images/musicartist/x.jpg", -1},
        {L"/d/Images/MusicArtist/x.png", -1},
        {L"/d/Images/MusicArtist/x.mp3", -1},
        {L"/d/Images/MusicArtist/x", -1},
        {L"MusicArtist/x.jpg", 12},
        {L"/x.jpg", -1},
        {L"x.jpg", -1},
    };
    for (const auto& row : cases)
        EXPECT_EQ(GetImagesFolderKind(row.path), row.kind) << WideToUtf8(row.path);
    EXPECT_TRUE(IsPictureFile(L"/a/b.JpG"));
    // The query is cut off before the extension is read, so the .mp3 in it does not count.
    EXPECT_TRUE(IsPictureFile(L"http://h/p.gif?x=1.mp3"));
    EXPECT_FALSE(IsPictureFile(L"/a/b.png"));
    EXPECT_FALSE(IsPictureFile(L"/a.jpg/b"));
}

} // namespace
