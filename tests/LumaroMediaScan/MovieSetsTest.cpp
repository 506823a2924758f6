// Movie-set patterns, grouping and the set's playlist file.
#include <gtest/gtest.h>

#include "LumaroMediaScan/MovieSets.h"
#include "common/XmlStringList.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using test_support::TemporaryFolder;

// One table row: the stems are offered in order, and a stem's index is the member number used in
// the expected text.
struct Grouping {
    const char* label;
    std::vector<std::wstring> patterns;
    std::vector<std::wstring> stems;
    // One text per kept group: its name, then its members' numbers.
    std::vector<std::wstring> expected;
};

// Gives for example "[Alien ] 0:1 1:2": the set name with its trailing space, then candidate 0
// with number 1 and candidate 1 with number 2. Relies on members and numbers having the same
// length.
std::wstring Describe(const MovieSetGroup& group)
{
    std::wstring text = L"[" + group.name + L"]";
    for (size_t i = 0; i < group.members.size(); ++i)
        text += L" " + std::to_wstring(group.members[i]) + L":" + std::to_wstring(group.numbers[i]);
    return text;
}

TEST(MovieSetsTest, GroupsConsecutiveMatchesOfOnePatternAndName)
{
    const std::vector<std::wstring> cd{L"CD#"};
    // A pattern is matched against the end of the stem, and each # takes one digit. "Alien CD1"
    // with "CD#" leaves the name "Alien " and number 1; "Film Part12" with "Part##" gives 1, not
    // 12. Groups with a single member are dropped. In the row for list order, "X CD1" is taken by
    // "1" and gets the name "X CD", while "X CD2" falls to "CD#" with the name "X ", so nothing is
    // grouped.
    const std::vector<Grouping> cases{
        {"two parts", cd, {L"Alien CD1", L"Alien CD2"}, {L"[Alien ] 0:1 1:2"}},
        {"case of name and pattern ignored", cd, {L"alien cd1", L"ALIEN CD2"}, {L"[alien ] 0:1 1:2"}},
        {"two names", cd, {L"A CD1", L"B CD2"}, {}},
        {"one part alone", cd, {L"Alien CD1"}, {}},
        {"empty set name", cd, {L"CD1", L"CD2"}, {L"[] 0:1 1:2"}},
        {"name shorter than the pattern", cd, {L"D1", L"D2"}, {}},
        {"not a digit", cd, {L"Alien CDx", L"Alien CD2"}, {}},
        {"a non-member ends the group",
         cd,
         {L"Alien CD1", L"Alien CD2", L"Other", L"Alien CD3", L"Alien CD4"},
         {L"[Alien ] 0:1 1:2", L"[Alien ] 3:3 4:4"}},
        {"leftmost digit is the number", {L"Part##"}, {L"Film Part12", L"Film Part34"}, {L"[Film ] 0:1 1:3"}},
        {"pattern without digit", {L" final"}, {L"A final", L"a FINAL"}, {L"[A] 0:0 1:0"}},
        {"first pattern in list order wins", {L"1", L"CD#"}, {L"X CD1", L"X CD2"}, {}},
        {"different patterns end the group", {L"CD#", L"Disc#"}, {L"X CD1", L"X Disc2"}, {}},
    };
    for (const Grouping& row : cases) {
        std::vector<MovieSetCandidate> candidates;
        for (size_t i = 0; i < row.stems.size(); ++i)
            candidates.push_back({i, row.stems[i]});
        std::vector<std::wstring> got;
        for (const MovieSetGroup& group : GroupMovieSets(row.patterns, candidates))
            got.push_back(Describe(group));
        EXPECT_EQ(got, row.expected) << row.label;
    }
}

using test_support::ReadText;
using test_support::WriteText;

// A file counts as the program's own only if its first line is exactly the marker. Anything else
// at that path is left untouched and answered with S_FALSE.
TEST(MovieSetsTest, PlaylistIsWrittenWholeAndNeverOverAUsersFile)
{
    TemporaryFolder folder;
    const std::wstring path = MovieSetPlaylistPath(Utf8ToWide(folder.Path()), L"Alien ");
    EXPECT_EQ(WideToUtf8(path), folder.File("Alien .m3u"));
    const std::vector<std::wstring> members{L"Alien CD1.avi", L"Alien CD2.avi"};

    ASSERT_EQ(WriteMovieSetPlaylist(path, members), S_OK);
    EXPECT_EQ(ReadText(folder.File("Alien .m3u")), "#MOVIESET\nAlien CD1.avi\nAlien CD2.avi\n");
    // Its own file is rewritten.
    WriteText(folder.File("Alien .m3u"), "#MOVIESET\nold.avi\n");
    ASSERT_EQ(WriteMovieSetPlaylist(path, members), S_OK);
    EXPECT_EQ(ReadText(folder.File("Alien .m3u")), "#MOVIESET\nAlien CD1.avi\nAlien CD2.avi\n");

    // "#MOVIESETS" shows that comparing only the beginning is not enough, and "#MOVIE" and the
    // empty text are shorter than the marker.
    for (const std::string foreign : {"#EXTM3U\nAlien CD1.avi\n", "#MOVIESETS\n", "", "#MOVIE"}) {
        WriteText(folder.File("Alien .m3u"), foreign);
        EXPECT_EQ(WriteMovieSetPlaylist(path, members), S_FALSE) << foreign;
        EXPECT_EQ(ReadText(folder.File("Alien .m3u")), foreign);
    }
    // A link is the user's too, even to a set file.
    WriteText(folder.File("target.m3u"), "#MOVIESET\n");
    // The old file has to go first, since create_symlink throws when the name is taken.
    std::filesystem::remove(folder.File("Alien .m3u"));
    std::filesystem::create_symlink(folder.File("target.m3u"), folder.File("Alien .m3u"));
    EXPECT_EQ(WriteMovieSetPlaylist(path, members), S_FALSE);
    EXPECT_EQ(ReadText(folder.File("target.m3u")), "#MOVIESET\n");
    // No temporary file is left behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    // The two are the link and its target; a leftover from any of the writes above would raise the
    // count.
    EXPECT_EQ(files, 2u);

    // A missing folder is a real failure code, unlike the S_FALSE for a file that is not the
    // program's.
    const std::wstring missingFolder = MovieSetPlaylistPath(Utf8ToWide(folder.File("gone")), L"X");
    EXPECT_TRUE(FAILED(WriteMovieSetPlaylist(missingFolder, members)));
}

TEST(MovieSetsTest, InstalledPatternsFindTheCommonEndings)
{
    std::vector<std::wstring> patterns;
    // Reads the pattern list from the default install folder, so this test checks shipped data as
    // well as code and needs that file to be present.
    LoadXmlStringList(Utf8ToWide(GetDefaultInstallFolder()) + L"MovieSetNumberPatterns.xml", &patterns);
    ASSERT_FALSE(patterns.empty());
    for (const std::wstring stem : {L"Alien CD1", L"Alien cd 2", L"Alien Disc1", L"Alien Part 3", L"Alien part2"}) {
        MovieSetMatch match;
        EXPECT_TRUE(MatchMovieSetPattern(patterns, stem, &match)) << WideToUtf8(stem);
        EXPECT_EQ(match.setName, L"Alien ") << WideToUtf8(stem);
    }
    // A bare number is no part marker, so a sequel such as "Alien 2" is not taken for the second
    // part of a set.
    MovieSetMatch match;
    EXPECT_FALSE(MatchMovieSetPattern(patterns, L"Alien 2", &match));
}

} // namespace
