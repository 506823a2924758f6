/*
 * Runs album and movie lookups against a local server that plays back prepared XML. A test queues
 * replies, calls AmazonLookup on a MediaInfo and then checks the fields it filled, the requests
 * the server recorded, or both. Replies must be queued before the lookup, and their order matters,
 * because a reply that doesn't repeat serves one request and the next one then takes over.
 */
#include "medialib/metadata/online/AmazonLookup.h"
#include "OnlineTestHelpers.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/online/OnlineServiceSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using namespace online_test;
using test_support::HttpReply;

// With the default flags a lookup can fill class, cover and product code together; tests pass a
// single flag to see one of them alone.
MediaInfo Album(const std::wstring& album, std::vector<std::wstring> artists, DWORD flags = 7)
{
    MediaInfo info;
    info.album = album;
    info.artists = std::move(artists);
    info.lookupFlags = flags;
    return info;
}

class AmazonLookupTest : public OnlineLookupTest {
protected:
    // The path prefix limits the reply to the item search. With repeat set it goes on answering,
    // which tests with several lookups rely on.
    void Answer(const std::string& xml, bool repeat = false)
    {
        HttpReply reply = HttpReply::Ok(xml, "text/xml");
        reply.pathPrefix = "/onca/xml";
        reply.repeat = repeat;
        server.Add(reply);
    }
};

TEST_F(AmazonLookupTest, ChoosingTheItem)
{
    // The chosen value is an index into titles; an empty one means that no item may be used.
    struct Case {
        const char* what;
        std::wstring album;
        std::vector<std::string> titles;
        std::optional<int> chosen;
    };
    // A title has to score above 0.8, so "abcd" for "abcdef" sits on the limit and is refused
    // while "abcde" passes. A later item must beat the best so far, which is why the first of two
    // equals wins.
    const Case cases[] = {
        {"a remark in parentheses is cut", L"Abbey Road", {"Abbey Road (Remastered)", "Abbey"}, 0},
        {"a remark in brackets and case are ignored", L"ABBEY road", {"Help", "abbey Road  [Live]"}, 1},
        {"exactly 0.8 is not enough", L"abcdef", {"abcd"}, std::nullopt},
        {"above 0.8 is used", L"abcdef", {"zzzz", "abcde"}, 1},
        {"two equal best keep the first", L"abcdef", {"abcdefx", "abcdefy"}, 0},
        {"a perfect match ends the search", L"Help", {"Help!", "Help", "help"}, 1},
        {"no items", L"Help", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CannedItem> items;
        // The product code carries the item's index, so the code left in the record shows which
        // item was picked: "upc1" is the second title.
        for (std::size_t i = 0; i < c.titles.size(); ++i)
            items.push_back({c.titles[i], "upc" + std::to_string(i), "", "", "", ""});
        Answer(ItemSearchAnswer(items));
        MediaInfo info = Album(c.album, {L"Artist"});
        AmazonLookup::FindMusicAlbum(&info, true);
        EXPECT_EQ(info.upc, c.chosen ? L"upc" + std::to_wstring(*c.chosen) : L"");
    }
}

TEST_F(AmazonLookupTest, AlbumRequestsAndWhatTheyFill)
{
    // The empty answer serves the first artist only; the repeating one serves the second artist
    // and then the whole table below.
    Answer(ItemSearchAnswer({}));
    Answer(ItemSearchAnswer({{"Blue", "0123", "MediumImage", "http://img/cov75.jpg", "", ""}}), true);
    MediaInfo info = Album(L"Blue", {L"Joni Mitchell", L"Second & Co", L"Third"});
    AmazonLookup::FindMusicAlbum(&info, true);
    EXPECT_EQ(info.upc, L"0123");
    EXPECT_EQ(info.coverArt, L"http://img/cov75.jpg");
    EXPECT_EQ(info.upnpClass, L"object.item.audioItem.musicTrack");
    // The first artist found nothing, the second found the album; the third is not asked.
    const auto requests = RequestsTo("/onca/xml");
    // Asserted, not just expected, because the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Target(),
              "/onca/xml?Service=AWSECommerceService&SubscriptionId=1QXW4TKJ8HMD3LVS5EAF"
              "&AssociateTag=sxzpbqfua46-61&Operation=ItemSearch&SearchIndex=Music"
              "&Artist=Joni%20Mitchell&Title=Blue&ResponseGroup=Images,ItemAttributes"
              "&Sort=salesrank");
    // The ampersand in the name must be encoded as %26, or the rest of the name would start a new
    // query parameter.
    EXPECT_NE(requests[1].Target().find("&Artist=Second%20%26%20Co&"), std::string::npos);

    struct Case {
        DWORD flags;
        bool wantImage;
        const char* group;
        bool classSet, coverSet, upcSet;
    };
    // Each flag fills its own field only. Without wantImage the art request is still sent but the
    // cover stays empty, and the metadata flag alone sends no response group, so "&Sort=" directly
    // follows the title.
    const Case cases[] = {
        {kLookupArt, true, "&ResponseGroup=Images&", false, true, false},
        {kLookupArt, false, "&ResponseGroup=Images&", false, false, false},
        {kLookupProductCode, true, "&ResponseGroup=ItemAttributes&", false, false, true},
        {kLookupMetadata, true, "&Sort=", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        MediaInfo one = Album(L"Blue", {L"Joni"}, c.flags);
        AmazonLookup::FindMusicAlbum(&one, c.wantImage);
        // Searching for title and group as one string also proves that nothing stands between
        // them.
        EXPECT_NE(RequestsTo("/onca/xml").back().Target().find(std::string("&Title=Blue") + c.group),
                  std::string::npos);
        EXPECT_EQ(!one.upnpClass.empty(), c.classSet);
        EXPECT_EQ(!one.coverArt.empty(), c.coverSet);
        EXPECT_EQ(!one.upc.empty(), c.upcSet);
    }
}

TEST_F(AmazonLookupTest, MovieFillsEmptyFieldsAndTheDate)
{
    // Covers both ways of listing actors: two names in one element, split at the comma, and a
    // second element, three names in all. The rating is expected without its remark in
    // parentheses.
    const std::string attributes = "<Actor>Ann Actor, Bo Actor</Actor><Actor>Cy Actor</Actor>"
                                   "<Director>Di Rector</Director>"
                                   "<TheatricalReleaseDate>1999-03-31</TheatricalReleaseDate>"
                                   "<AudienceRating>PG-13 (Parental Guidance Suggested)</AudienceRating>";
    // Only the first subject becomes the genre.
    const std::string subjects = "<Subjects><Subject>Science Fiction</Subject><Subject>Action</Subject></Subjects>";
    Answer(ItemSearchAnswer(
               {{"The Matrix (Special Edition)", "0085", "LargeImage", "http://img/large.jpg", attributes, subjects}}),
           true);

    MediaInfo movie;
    movie.title = L"The Matrix";
    movie.lookupFlags = 7;
    // Unlike the other descriptive fields, a date already present is replaced by the release date.
    movie.date = L"2000-01-01";
    AmazonLookup::FindMovie(&movie, true);
    EXPECT_EQ(movie.upnpClass, L"object.item.videoItem.movie");
    EXPECT_EQ(movie.coverArt, L"http://img/large.jpg");
    EXPECT_EQ(movie.upc, L"0085");
    EXPECT_EQ(movie.actors, (std::vector<std::wstring>{L"Ann Actor", L"Bo Actor", L"Cy Actor"}));
    EXPECT_EQ(movie.directors, (std::vector<std::wstring>{L"Di Rector"}));
    EXPECT_EQ(movie.genre, L"Science Fiction");
    EXPECT_EQ(movie.date, L"1999-03-31");
    EXPECT_EQ(movie.rating, L"PG-13");
    EXPECT_NE(RequestsTo("/onca/xml")
                  .back()
                  .Target()
                  .find("&SearchIndex=DVD&Keywords=The%20Matrix&ResponseGroup=Images,ItemAttributes,Subjects&"
                        "Sort=salesrank"),
              std::string::npos);

    // The reverse case: actors, genre and rating are already filled and must stay, while the empty
    // directors are still added. The set title matches the item and "Disc 1" doesn't, so the match
    // shows that the set title is searched for.
    MediaInfo kept;
    kept.setTitle = L"The Matrix";
    kept.title = L"Disc 1";
    kept.lookupFlags = kLookupMetadata;
    // This kind is what turns the class into the ".cdimg" one expected below.
    kept.resource.kind = 3;
    kept.actors = {L"Someone"};
    kept.genre = L"Drama";
    kept.rating = L"R";
    AmazonLookup::FindMovie(&kept, true);
    EXPECT_EQ(kept.upnpClass, L"object.item.videoItem.movie.cdimg");
    EXPECT_EQ(kept.actors, (std::vector<std::wstring>{L"Someone"}));
    EXPECT_EQ(kept.directors, (std::vector<std::wstring>{L"Di Rector"}));
    EXPECT_EQ(kept.genre, L"Drama");
    EXPECT_EQ(kept.rating, L"R");
    // The same answer offers a cover and a product code, but with the metadata flag alone neither
    // is taken.
    EXPECT_EQ(kept.coverArt, L"");
    EXPECT_EQ(kept.upc, L"");
    EXPECT_NE(RequestsTo("/onca/xml").back().Target().find("&ResponseGroup=ItemAttributes,Subjects&"),
              std::string::npos);
}

TEST_F(AmazonLookupTest, HostileAndBrokenAnswersChangeNothing)
{
    // The title exists only as an entity that stands for "Blue". If it were expanded, the item
    // would match the album and its code 666 would land in the record.
    const std::string entity = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY t \"Blue\">]>"
                               "<ItemSearchResponse xmlns=\"urn:x\"><Items><Item><ItemAttributes><Title>&t;</Title>"
                               "<UPC>666</UPC></ItemAttributes></Item></Items></ItemSearchResponse>";
    // The other two answers are a document cut off in the middle and text that isn't XML.
    const char* answers[] = {entity.c_str(), "<ItemSearchResponse><Items><Item>", "not xml at all"};
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        Answer(answer);
        MediaInfo info = Album(L"Blue", {L"Joni"});
        AmazonLookup::FindMusicAlbum(&info, true);
        EXPECT_EQ(info.upc, L"");
        EXPECT_EQ(info.upnpClass, L"");
    }
    // Queued directly instead of through Answer, so it has no XML body and no path prefix.
    server.Add(HttpReply{});
    MediaInfo info = Album(L"Blue", {L"Joni"});
    AmazonLookup::FindMusicAlbum(&info, true);
    EXPECT_EQ(info.upc, L"");
}

TEST_F(AmazonLookupTest, NoRequestWithoutArtistsOrWithoutAService)
{
    // A matching answer stands ready throughout, so the empty request list below comes from the
    // lookups holding back, not from a lack of replies.
    Answer(ItemSearchAnswer({{"Blue", "1", "", "", "", ""}}), true);
    MediaInfo noArtists = Album(L"Blue", {});
    AmazonLookup::FindMusicAlbum(&noArtists, true);
    // Cleared only after the first lookup, so that the missing artists are the sole reason for
    // that one to send nothing. The album and movie lookups that follow both run without the
    // address.
    SetSetting(OnlineServiceSettings::kAlbumServiceUrl, "");
    MediaInfo noService = Album(L"Blue", {L"Joni"});
    AmazonLookup::FindMusicAlbum(&noService, true);
    MediaInfo movie;
    movie.title = L"Blue";
    movie.lookupFlags = 7;
    AmazonLookup::FindMovie(&movie, true);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(noService.upc, L"");
}

TEST_F(AmazonLookupTest, ConcurrentRequestsKeepTheirSpacing)
{
    // Has to repeat, since both threads send a request.
    Answer(ItemSearchAnswer({}), true);
    // A waiting request lets the clock move only once the other request has arrived, so
    // a request that went out early would carry the earlier stamp.
    clock.beforeSleep = [this] { server.WaitForRequests(1); };
    // Each thread works on its own record, so the lookup's request spacing is what they share.
    auto lookup = [] {
        MediaInfo info = Album(L"Blue", {L"Joni"});
        AmazonLookup::FindMusicAlbum(&info, true);
    };
    std::thread first(lookup);
    std::thread second(lookup);
    // Both lookups must have ended before the requests are counted.
    first.join();
    second.join();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Either thread may come first, so the smaller stamp is taken from the larger. Stamps of 5000
    // and 6000 would just pass.
    EXPECT_GE(std::max(requests[0].stamp, requests[1].stamp) - std::min(requests[0].stamp, requests[1].stamp), 1000);
}

} // namespace
