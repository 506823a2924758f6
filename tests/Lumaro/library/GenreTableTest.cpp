/*
 * Checks genre lookups first against the built-in music and movie data and then against a few
 * hand-written rows. Genres go into the table before the keyword rows, because each row is tied to
 * its genre by code. A lookup answers with a pointer into the table's genres, or null when nothing
 * matches.
 */
#include "Lumaro/library/GenreTable.h"

#include <gtest/gtest.h>

namespace {

TEST(GenreTable, MusicAndMovieTablesFindGenresByCodeAndKeyword)
{
    GenreTable music;
    LoadMusicGenres(music);
    EXPECT_EQ(music.GenreCount(), 21u);
    EXPECT_EQ(music.KeywordCount(), 201u);
    const std::pair<const wchar_t*, const wchar_t*> keywords[] = {
        {L"contemporary country", L"Country"},
        {L"Ethnic Fusion", L"New Age"},
        {L"mediterranean", L"International"},
        {L"ALTERNATIVE", L"Alternative Rock"},
        {L"rock&roll", L"Rock"},
        {L"children's/family", L"Soundtracks"},
        {L"hip-hop/rap", L"Rap & Hip-Hop"},
        {L"electronic/dance", L"Dance & DJ"},
    };
    for (const auto& [keyword, name] : keywords) {
        const GenreTable::Genre* genre = music.FindByKeyword(keyword);
        // ASSERT rather than EXPECT, since the next line reads through the pointer.
        ASSERT_NE(genre, nullptr) << keyword;
        EXPECT_EQ(genre->name, name) << keyword;
    }
    EXPECT_EQ(music.FindByKeyword(L"polka"), nullptr);
    const GenreTable::Genre* broadway = music.FindByCode(L"265640");
    ASSERT_NE(broadway, nullptr);
    EXPECT_EQ(broadway->keywords, (std::vector<std::wstring>{L"broadway", L"vocalist"}));
    EXPECT_EQ(music.FindByCode(L"3"), nullptr);

    GenreTable movies;
    LoadMovieGenres(movies);
    EXPECT_EQ(movies.GenreCount(), 24u);
    // The count covers keyword rows, not the keywords a genre carries itself: it is 0 here, yet
    // genre 578324 below has three.
    EXPECT_EQ(movies.KeywordCount(), 0u);
    ASSERT_NE(movies.FindByCode(L"578324"), nullptr);
    EXPECT_EQ(movies.FindByCode(L"578324")->keywords, (std::vector<std::wstring>{L"fitness", L"yoga", L"health"}));
}

TEST(GenreTable, KeywordRowsWithoutTheirGenreAreDropped)
{
    // The third field is a comma-separated keyword list in which a backslash keeps a comma as
    // text. The literal is x\,y, so genre 10 gets the one keyword "x,y" instead of two.
    const GenreTable::GenreRow genres[] = {{L"B", L"2", L""}, {L"A", L"10", L"x\\,y"}};
    // Code 1 has no genre although it begins code 10, so codes have to match whole.
    const GenreTable::KeywordRow rows[] = {{L"kept", L"10"}, {L"lost", L"1"}, {L"also", L"2"}};
    GenreTable table;
    table.LoadGenres(genres);
    table.AddKeywords(rows);
    EXPECT_EQ(table.KeywordCount(), 2u);
    EXPECT_EQ(table.FindByKeyword(L"kept")->name, L"A");
    EXPECT_EQ(table.FindByKeyword(L"also")->name, L"B");
    EXPECT_EQ(table.FindByKeyword(L"lost"), nullptr);
    EXPECT_EQ(table.FindByCode(L"10")->keywords, std::vector<std::wstring>{L"x,y"});
}

} // namespace
