// Browsing the children of the library's grouping containers, which the services answer
// with searches of the whole library.
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/PredefinedContainers.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace services_test;

namespace {

// The list is taken by value, so the caller's titles keep their order. Only the listing side is
// sorted before comparing, which means the expected titles in the cases must already be written in
// wchar_t order.
std::vector<std::wstring> Sorted(std::vector<std::wstring> titles)
{
    std::sort(titles.begin(), titles.end());
    return titles;
}

std::wstring Text(std::int64_t id)
{
    return std::to_wstring(id);
}

}

TEST(CategoryBrowseTest, GroupingContainersListTheirMembers)
{
    ContentLibrary& library = ContentLibrary::Get();
    const std::int64_t artistA = library.Category(PredefinedMusicArtist, L"A");
    const std::int64_t newYear = library.Category(PredefinedMusicAlbum, L"New Year 80");
    // Category answers -1 when no child has the title. Stopping here keeps ids such as "-1" out of
    // the cases, where they would be joined into the album-through-artist id.
    ASSERT_GE(artistA, 0);
    ASSERT_GE(newYear, 0);
    struct Case {
        std::wstring id;
        BOOL local;
        std::vector<std::wstring> titles;
    };
    // "New Year 80" is the useful album here: Bells is by A and Frost is by B, so the album
    // appears under both artists, and entering it through A must narrow two tracks to one.
    // "Nameless" has no artist and no date, which puts it in both catch-all containers.
    const Case cases[] = {
        // Category containers are shared; "Hidden" just lists nothing to a peer.
        {Text(artistA), FALSE, {L"Hidden", L"New Year 80", L"Winter 79"}},
        {Text(library.Category(PredefinedMusicArtist, L"B")), FALSE, {L"Late 89", L"New Year 80", L"Open 90"}},
        // An album reached through an artist: that album's tracks by that artist.
        {Text(newYear) + L"-" + Text(artistA), FALSE, {L"Bells"}},
        {Text(newYear), FALSE, {L"Bells", L"Frost"}},
        {Text(library.Category(PredefinedMusicAlbum, L"Hidden")), FALSE, {}},
        {Text(library.Category(PredefinedMusicAlbum, L"Hidden")), TRUE, {L"Secret"}},
        {Text(library.Predefined(PredefinedMusicNoArtist)), FALSE, {L"Nameless"}},
        {Text(library.Predefined(PredefinedYear1980s)), FALSE, {L"Late 89", L"New Year 80"}},
        {Text(library.Predefined(PredefinedYear1970s)), FALSE, {L"Winter 79"}},
        {Text(library.Predefined(PredefinedYear1990s)), FALSE, {L"Open 90"}},
        {Text(library.Predefined(PredefinedYearNoDate)), TRUE, {L"Hidden", L"Nameless"}},
        {Text(library.Predefined(PredefinedPlaylists)), FALSE, {L"Road Trip"}},
        {Text(library.Category(PredefinedMusicGenre, L"Rock")),
         TRUE,
         {L"Hidden", L"Late 89", L"Nameless", L"New Year 80", L"Open 90", L"Winter 79"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " local " << c.local);
        const Listing listing = BrowseChildren(c.id, c.local);
        ASSERT_EQ(S_OK, listing.hr);
        EXPECT_EQ(c.titles, Sorted(listing.Titles()));
        // The browse sets no page limit, so the reported total must equal the number of expected
        // titles.
        EXPECT_EQ(c.titles.size(), listing.total);
        for (const std::unique_ptr<MediaObject>& object : listing.objects) {
            // A child's id is its reference id, a hyphen, then the id it was browsed through. With
            // made-up ids, track 57 under album 40 is "57-40", and under album 40 reached through
            // artist 12 it is "57-40-12".
            const std::wstring ownId = object->refId.GetText();
            EXPECT_EQ(ownId + L"-" + c.id, object->objectId.GetText());
            EXPECT_EQ(c.id, object->parentId.GetText());
        }
    }
}

TEST(CategoryBrowseTest, PagingAndMetadataStayPlain)
{
    ContentLibrary& library = ContentLibrary::Get();
    const std::wstring artistB = Text(library.Category(PredefinedMusicArtist, L"B"));
    // Skips one album and asks for one. B has three albums, so the total stays 3 while only 1 is
    // returned.
    const Listing page = BrowseChildren(artistB, FALSE, 1, 1);
    ASSERT_EQ(S_OK, page.hr);
    EXPECT_EQ(3u, page.total);
    EXPECT_EQ(1u, page.returned);

    library_test::ObjectCollector collector;
    ULONG total = 0;
    ULONG returned = 0;
    ULONG updateId = 0;
    ASSERT_EQ(S_OK,
              library.Directory()->Browse(nullptr, artistB, FALSE, FALSE, ubfBrowseMetadata, std::nullopt, {}, 0, 0,
                                          &total, &returned, &updateId, &collector, nullptr, nullptr));
    ASSERT_EQ(1u, collector.objects.size());
    EXPECT_EQ(L"B", collector.objects[0]->GetElementValue(L"dc:title", L""));
    EXPECT_EQ(artistB, collector.objects[0]->objectId.GetText());
}

TEST(CategoryBrowseTest, TheUnsharedTrackNeverReachesThePeer)
{
    const std::int64_t secret = ContentLibrary::Get().Id(L"Secret");
    EXPECT_TRUE(SearchLibrary(L"dc:title = \"Secret\"", FALSE).objects.empty());
    // Shows that the track exists and the criteria match it. Without this check, the empty answer
    // above would also pass for a misspelt title.
    EXPECT_EQ(1u, SearchLibrary(L"dc:title = \"Secret\"", TRUE).objects.size());
    // Knowing the id must not help a peer either, so this asks for the object directly instead of
    // searching for it.
    EXPECT_NE(S_OK, BrowseChildren(std::to_wstring(secret), FALSE).hr);
}
