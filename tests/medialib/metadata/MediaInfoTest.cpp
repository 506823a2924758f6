/*
 * Pins down the values of a fresh MediaInfo and the class that ResolveClass picks from the
 * resource kind and a few other fields. The second test runs a table in which each row sets its
 * four inputs on a new record, so the defaults checked by the first test hold for everything a row
 * leaves alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "medialib/metadata/MediaInfo.h"

namespace {

TEST(MediaInfoTest, NewRecordHasTheDefaults)
{
    const MediaInfo info;
    // Of the numbers checked in this test, only the id and probeMedia do not start at 0.
    EXPECT_EQ(info.objectId, -1);
    EXPECT_EQ(info.probeMedia, 1u);
    EXPECT_EQ(info.titleFromName, 0u);
    EXPECT_EQ(info.movieSet, 0u);
    EXPECT_EQ(info.lookupFlags, 0u);
    // The list holds pointers, so no string is copied. A new text field has to be added here by
    // hand to be covered.
    for (const std::wstring* text :
         {&info.objectClass, &info.upnpClass, &info.title, &info.setTitle, &info.userRating, &info.album,
          &info.originalTrackNumber, &info.genre, &info.date, &info.toc, &info.publisher, &info.author,
          &info.description, &info.coverArt, &info.rating, &info.upc})
        EXPECT_TRUE(text->empty());
    EXPECT_TRUE(info.artists.empty() && info.directors.empty() && info.actors.empty());
    EXPECT_TRUE(info.playlistEntries.empty() && info.extraProperties.empty());
    for (const ResourceInfo* resource : {&info.resource, &info.artResource}) {
        EXPECT_TRUE(resource->path.empty());
        EXPECT_EQ(resource->kind, 0u);
        EXPECT_EQ(resource->size, 0u);
        EXPECT_FALSE(resource->resolved);
        EXPECT_FALSE(resource->inImageCache);
        EXPECT_EQ(resource->pictureStream.Get(), nullptr);
    }
}

// One row: four inputs and the class expected. upnpClass is the explicit class, which for kind 1
// beats the track number: audioBook stays although track 3 alone would give musicTrack.
struct ClassCase {
    DWORD kind;
    std::wstring upnpClass;
    std::wstring track;
    DWORD movieSet;
    std::wstring expected;
};

TEST(MediaInfoTest, ResolveClassFollowsTheKindTable)
{
    const std::vector<ClassCase> cases = {
        {1, L"", L"", 0, L"object.item.audioItem"},
        {1, L"", L"3", 0, L"object.item.audioItem.musicTrack"},
        {1, L"object.item.audioItem.audioBook", L"3", 0, L"object.item.audioItem.audioBook"},
        {2, L"", L"", 0, L"object.item.videoItem"},
        {2, L"object.item.videoItem.movie", L"", 0, L"object.item.videoItem.movie"},
        {3, L"", L"", 0, L"object.item.cdimg"},
        {3, L"object.item.videoItem.movie.cdimg", L"", 0, L"object.item.videoItem.movie.cdimg"},
        // A playlist never consults the explicit class.
        {4, L"object.item", L"", 0, L"object.container.playlistContainer"},
        {4, L"object.item", L"", 1, L"object.container.movieSet"},
        {5, L"", L"", 0, L"object.item.imageItem"},
        {5, L"object.item.imageItem.photo", L"", 0, L"object.item.imageItem.photo"},
        {8, L"", L"", 0, L"object.item"},
        {8, L"object.item.textItem", L"", 0, L"object.item.textItem"},
        // Subtitles, metadata and no kind at all fall to the last row.
        {6, L"", L"", 0, L"object.item.videoItem"},
        {7, L"object.item.textItem", L"", 0, L"object.item.textItem"},
        {0, L"", L"", 0, L"object.item.videoItem"},
    };
    for (const ClassCase& test : cases) {
        MediaInfo info;
        info.resource.kind = test.kind;
        info.upnpClass = test.upnpClass;
        info.originalTrackNumber = test.track;
        // Matters in the kind 4 rows, where 0 gives playlistContainer and 1 gives movieSet; the
        // other rows leave it at 0.
        info.movieSet = test.movieSet;
        EXPECT_EQ(MediaInfo::ResolveClass(info), test.expected) << "kind " << test.kind;
    }
}

} // namespace
