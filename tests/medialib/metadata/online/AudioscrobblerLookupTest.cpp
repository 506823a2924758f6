/*
 * Checks when an artist lookup sends a request, using the fixture's settable clock and the
 * requests its local server records. LookupCache is tried alone first; then the same lookup is
 * repeated while time, stored files and settings change.
 */
#include "medialib/metadata/online/AudioscrobblerLookup.h"
#include "OnlineTestHelpers.h"
#include "medialib/art/ArtTestHelpers.h"
#include "medialib/metadata/online/LookupCache.h"
#include "medialib/metadata/online/OnlineServiceSettings.h"

#include <gtest/gtest.h>

namespace {

using namespace online_test;
using test_support::HttpReply;

TEST_F(OnlineLookupTest, TheArtistMemoryForgetsAfterFiveMinutes)
{
    LookupCache cache;
    EXPECT_TRUE(cache.Admit(L"Björk"));
    EXPECT_FALSE(cache.Admit(L"Björk"));
    // A name that differs only in case counts as a new one.
    EXPECT_TRUE(cache.Admit(L"björk"));
    // Exactly 300000 ms after the first Admit the name is still refused, and at 300001 it is let
    // in. Refused tries don't restart the window, or that last step would fail.
    clock.Advance(300000);
    EXPECT_FALSE(cache.Admit(L"Björk"));
    clock.Advance(1);
    EXPECT_TRUE(cache.Admit(L"Björk"));
    EXPECT_FALSE(cache.Admit(L"Björk"));
}

TEST_F(OnlineLookupTest, AnArtistIsAskedOnceInFiveMinutes)
{
    HttpReply answer = HttpReply::Ok("<similarartists artist=\"Air\" picture=\"\"/>", "text/xml");
    answer.pathPrefix = "/1.0/artist/";
    answer.repeat = true;
    server.Add(answer);
    art_test::ArtTree tree;
    const std::wstring artFolder = tree.ArtFolder();
    AudioscrobblerLookup::FindArtistPicture(artFolder, L"Air & Water");
    AudioscrobblerLookup::FindArtistPicture(artFolder, L"Air & Water");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Target(), "/1.0/artist/Air%20%26%20Water/similar.xml");
    clock.Advance(300001);
    AudioscrobblerLookup::FindArtistPicture(artFolder, L"Air & Water");
    EXPECT_EQ(server.Requests().size(), 2u);
    // Once the picture is there, nobody is asked for it.
    ASSERT_TRUE(art_test::WritePicture(tree.Art("MusicArtist/Air & Water.jpg")));
    // The window is over again, so only the stored file can hold this request back.
    clock.Advance(300001);
    AudioscrobblerLookup::FindArtistPicture(artFolder, L"Air & Water");
    EXPECT_EQ(server.Requests().size(), 2u);

    SetSetting(OnlineServiceSettings::kArtistServiceUrl, "");
    // A name not asked before, so the five minutes can't explain the unchanged count.
    AudioscrobblerLookup::FindArtistPicture(artFolder, L"Someone Else");
    EXPECT_EQ(server.Requests().size(), 2u);
}

} // namespace
