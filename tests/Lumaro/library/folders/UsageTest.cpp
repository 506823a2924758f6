/*
 * Plays items through the application object and reads back which genres, artists and albums were
 * recorded as used. A recording is a period opened by StartRegisterUsageData and written by
 * StopRegisterUsageData; the item's class decides what is kept from it. The last test checks the
 * two genre matchers directly: by similarity, which gives one best genre or none, and by keywords,
 * which goes through a comma-separated list.
 */
#include "FolderTestHelpers.h"
#include "Lumaro/library/folders/UsageRecorder.h"
#include "Lumaro/library/items/ItemTestHelpers.h"

#include "medialib/store/UsageDb.h"
#include "platform/com/Bstr.h"
#include "platform/fs/IsolatedFolders.h"

#include <gtest/gtest.h>

using namespace folder_tests;

namespace {

// The first artist contains a comma, to show how the lists escape it, and the second is empty and
// must leave no entry. The arguments are inserted as they are, so they must be valid XML text.
std::wstring AudioItem(const std::wstring& upnpClass, const std::wstring& genre)
{
    return L"<item id=\"5\" parentID=\"1\" restricted=\"0\"><dc:title>Track</dc:title><upnp:class>" + upnpClass
        + L"</upnp:class><upnp:genre>" + genre
        + L"</upnp:genre><upnp:artist>Simon, Paul</upnp:artist><upnp:artist></upnp:artist>"
          L"<upnp:album>Graceland</upnp:album></item>";
}

// Gives each test its own data folder and application, so the usage lists start out empty.
class UsageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateApp(folders.DataFolder(), {}, app), S_OK); }

    // The list as the script gets it; "unwritten" when the method left the value alone.
    std::wstring Top(HRESULT (ILumaro::*list)(LONG, DATE, BSTR*), DATE since = 0)
    {
        // A real string serves as the marker, so a list that stays empty can be told from one
        // written as empty text.
        BSTR unwritten = SysAllocString(L"unwritten");
        BSTR text = unwritten;
        EXPECT_EQ((app.Get()->*list)(5, since, &text), S_OK);
        std::wstring result(BstrView(text));
        SysFreeString(text);
        // A different pointer means the method put its own string in place of the marker, and then
        // both need freeing. If the pointer is unchanged, the line above has already freed it.
        if (text != unwritten)
            SysFreeString(unwritten);
        return result;
    }

    // Opens and closes one period for the item. A failed assert returns only from this helper, not
    // from the calling test.
    void Play(const std::wstring& didl)
    {
        ComPtr<ISearchResultItem> item = item_test::ItemFromDidl(didl);
        ASSERT_TRUE(item);
        ASSERT_EQ(app->StartRegisterUsageData(item.Get()), S_OK);
        ASSERT_EQ(app->StopRegisterUsageData(), S_OK);
    }

    // Declared before app, so the application is released before its folders go away.
    folder_test::IsolatedFolders folders;
    ComPtr<ILumaro> app;
};

} // namespace

TEST_F(UsageTest, AudioRecordsItsGenreArtistsAndAlbum)
{
    Play(AudioItem(L"object.item.audioItem.musicTrack", L"Rock"));
    // An entry is the name, a comma and an id.
    EXPECT_EQ(Top(&ILumaro::GetTopMusicGenres), L"Rock,40");
    // The comma inside the name is escaped with a backslash, and the last comma ends the name with
    // no id after it.
    EXPECT_EQ(Top(&ILumaro::GetTopMusicArtists), L"Simon\\, Paul,");
    EXPECT_EQ(Top(&ILumaro::GetTopMusicAlbums), L"Graceland,");
    EXPECT_EQ(Top(&ILumaro::GetTopMovieGenres), L"unwritten");
    // Nothing was played after a day in the future.
    EXPECT_EQ(Top(&ILumaro::GetTopMusicGenres, 2958465.0), L"unwritten");
}

// The similarity measure is generous: most words resemble some keyword (Polka scores
// 0.78 against "folk"), so only a text far from every keyword records no genre.
TEST_F(UsageTest, AGenreNoKeywordResemblesRecordsNone)
{
    Play(AudioItem(L"object.item.audioItem.musicTrack", L"?"));
    EXPECT_EQ(Top(&ILumaro::GetTopMusicGenres), L"unwritten");
    // The album is still recorded, so a genre without a match doesn't drop the rest of the item.
    EXPECT_EQ(Top(&ILumaro::GetTopMusicAlbums), L"Graceland,");
}

TEST_F(UsageTest, InternetRadioRecordsEverySubGenreItLists)
{
    Play(AudioItem(L"object.item.audioItem.audioBroadcast.live365", L"jazz, smooth jazz, polka"));
    std::vector<UsageTopEntry> genres;
    ASSERT_TRUE(GetUsageDb());
    ASSERT_EQ(GetUsageDb()->GetTopMusicGenres(5, 0, &genres), S_OK);
    // The pieces "jazz" and "smooth jazz" both count for Jazz, giving one row with count 2. Polka
    // adds nothing here, although the similarity match would take it for Folk.
    ASSERT_EQ(genres.size(), 1u);
    EXPECT_EQ(genres[0].name, L"Jazz");
    EXPECT_EQ(genres[0].count, 2);
    // The item has an artist, but a broadcast doesn't record it.
    EXPECT_EQ(Top(&ILumaro::GetTopMusicArtists), L"unwritten");
}

TEST_F(UsageTest, VideoRecordsOnlyItsMovieGenre)
{
    Play(L"<item id=\"6\" parentID=\"1\" restricted=\"0\"><dc:title>Film</dc:title>"
         L"<upnp:class>object.item.videoItem.movie</upnp:class><upnp:genre>Comedies</upnp:genre>"
         L"<upnp:artist>Actor</upnp:artist><upnp:album>Box</upnp:album></item>");
    // The item's "Comedies" is recorded under the table's own name, Comedy.
    EXPECT_EQ(Top(&ILumaro::GetTopMovieGenres), L"Comedy,163357");
    EXPECT_EQ(Top(&ILumaro::GetTopMusicGenres), L"unwritten");
    EXPECT_EQ(Top(&ILumaro::GetTopMusicArtists), L"unwritten");
    EXPECT_EQ(Top(&ILumaro::GetTopMusicAlbums), L"unwritten");
}

TEST_F(UsageTest, OnlyAnOpenPeriodIsRecorded)
{
    // Stopping with no open period is not an error; nor is it after the refused start below.
    EXPECT_EQ(app->StopRegisterUsageData(), S_OK);
    EXPECT_EQ(app->StartRegisterUsageData(nullptr), E_INVALIDARG);
    EXPECT_EQ(app->StopRegisterUsageData(), S_OK);
    // A new start drops the unfinished period; an item of no known kind opens none.
    ComPtr<ISearchResultItem> audio = item_test::ItemFromDidl(AudioItem(L"object.item.audioItem.musicTrack", L"Rock"));
    // Carries the genre Rock on purpose: the empty list below then comes from the item's kind and
    // not from a missing genre.
    ComPtr<ISearchResultItem> picture = item_test::ItemFromDidl(
        L"<item id=\"7\" parentID=\"1\" restricted=\"0\"><dc:title>P</dc:title>"
        L"<upnp:class>object.item.imageItem.photo</upnp:class><upnp:genre>Rock</upnp:genre></item>");
    ASSERT_EQ(app->StartRegisterUsageData(audio.Get()), S_OK);
    ASSERT_EQ(app->StartRegisterUsageData(picture.Get()), S_OK);
    EXPECT_EQ(app->StopRegisterUsageData(), S_OK);
    EXPECT_EQ(Top(&ILumaro::GetTopMusicGenres), L"unwritten");
    EXPECT_EQ(Top(&ILumaro::GetTopMusicAlbums), L"unwritten");
}

TEST(GenreMatchTest, SimilarityAndKeywords)
{
    GenreTable music;
    LoadMusicGenres(music);
    const struct {
        const wchar_t* text;
        const wchar_t* genre;
    } similar[] = {{L"Rock", L"Rock"}, {L"ROCK", L"Rock"},  {L"Hard Rock", L"Hard Rock & Metal"},
                   {L"Jaz", L"Jazz"},  {L"Polka", L"Folk"}, {L"?", nullptr},
                   {L"", nullptr}};
    for (const auto& c : similar) {
        // The match is null when nothing is similar enough, which is compared as an empty name.
        const GenreTable::Genre* found = MatchGenreBySimilarity(music, c.text);
        EXPECT_EQ(found ? found->name : L"", std::wstring(c.genre ? c.genre : L"")) << c.text;
    }
    std::vector<std::wstring> names;
    for (const GenreTable::Genre* genre : MatchGenresByKeywords(music, L"JAZZ,  Smooth Jazz,polka,,bebop,Punk"))
        names.push_back(genre->name);
    // Six pieces, one of them empty, give three matches. Pieces without a match are skipped,
    // repeats are kept, and the order follows the text.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Jazz", L"Jazz", L"Alternative Rock"}));
}
