/*
 * Completes a record from an item search: it builds the request from the stored settings and the
 * record's own texts, fetches the answer, picks the item with the most similar title and copies
 * fields from it. Albums and movies share these steps and differ in search index, response group
 * and the fields taken. The lookup flags are used twice, to choose what the service is asked to
 * send and what is copied, so a change to one side needs the other checked. A missing base URL
 * ends a lookup before any request.
 */
#include "medialib/metadata/online/AmazonLookup.h"

#include "common/MediaFileTypes.h"
#include "common/TextEncoders.h"
#include "common/TraceLog.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/online/OnlineServiceSettings.h"
#include "medialib/metadata/online/RequestSpacing.h"
#include "medialib/metadata/online/ServiceAnswer.h"
#include "medialib/metadata/online/XmlSelect.h"

#include <string>
#include <string_view>

namespace AmazonLookup {

namespace {

constexpr float kLeastSimilarity = 0.8f;

// Takes its text by value because UrlEncode works in place, which keeps the record's own fields
// unencoded.
std::wstring Encoded(std::wstring text)
{
    UrlEncode(text);
    return text;
}

// The request up to its search index and terms, or empty when no service is configured.
std::wstring RequestStart()
{
    const std::wstring base = OnlineServiceSettings::Read(OnlineServiceSettings::kAlbumServiceUrl);
    if (base.empty())
        return {};
    const std::wstring id = OnlineServiceSettings::Read(OnlineServiceSettings::kAlbumServiceSubscriptionId,
                                                        OnlineServiceSettings::kDefaultSubscriptionId);
    const std::wstring tag = OnlineServiceSettings::Read(OnlineServiceSettings::kAlbumServiceAssociateTag,
                                                         OnlineServiceSettings::kDefaultAssociateTag);
    // Ends in "&", so callers append their first parameter directly. The path brings its own
    // leading slash, so the base URL should not end in one.
    return base + L"/onca/xml?Service=AWSECommerceService&SubscriptionId=" + Encoded(id) + L"&AssociateTag="
        + Encoded(tag) + L"&Operation=ItemSearch&";
}

std::wstring AlbumResponseGroup(DWORD flags)
{
    const bool images = flags & kLookupArt;
    const bool code = flags & kLookupProductCode;
    if (images && code)
        return L"&ResponseGroup=Images,ItemAttributes";
    if (images)
        return L"&ResponseGroup=Images";
    return code ? L"&ResponseGroup=ItemAttributes" : L"";
}

std::wstring MovieResponseGroup(DWORD flags)
{
    // Metadata already includes the item attributes, so the product-code flag adds nothing to it.
    // Metadata with art gives "&ResponseGroup=Images,ItemAttributes,Subjects".
    const wchar_t* attributes = flags & kLookupMetadata ? L"ItemAttributes,Subjects"
        : flags & kLookupProductCode                    ? L"ItemAttributes"
                                                        : nullptr;
    if (flags & kLookupArt)
        return attributes ? std::wstring(L"&ResponseGroup=Images,") + attributes : L"&ResponseGroup=Images";
    return attributes ? std::wstring(L"&ResponseGroup=") + attributes : L"";
}

// The host of a URL, for the log.
std::wstring Host(std::wstring_view url)
{
    // A text without a scheme is taken to start with the host. Everything from the first "/", "?"
    // or "#" is dropped, because the query holds the service keys.
    const std::size_t start = url.find(L"://");
    std::wstring_view host = start == std::wstring_view::npos ? url : url.substr(start + 3);
    return std::wstring(host.substr(0, host.find_first_of(L"/?#")));
}

// Fetches the answer after the spacing, logging the operation and the host only.
ComPtr<IXMLDOMDocument2> Ask(const wchar_t* operation, const std::wstring& url)
{
    // The wait blocks the calling thread before each request, so an album with several artists can
    // take correspondingly longer.
    RequestSpacing::Process().Wait();
    GetTraceLog().Info2(operation, Host(url).c_str());
    return FetchServiceAnswer(url);
}

// A title as compared: cut before the first "(" or "[", trailing blanks removed, lower case.
std::wstring ComparableTitle(std::wstring title)
{
    // With no bracket the search gives npos, for which erase would throw; the minimum turns it
    // into the size, which erases nothing. "Abbey Road [Remastered]" ends up as "abbey road".
    title.erase(std::min(title.find_first_of(L"(["), title.size()));
    while (!title.empty() && (title.back() == L' ' || title.back() == L'\t'))
        title.pop_back();
    return ToLowerText(title);
}

// The item whose title is most like the reference, strictly better replacing the best so
// far and a perfect match ending the search; null unless the best is above 0.8.
ComPtr<IXMLDOMNode> ChooseItem(IXMLDOMDocument2* answer, std::wstring_view reference)
{
    const std::wstring wanted = ToLowerText(reference);
    ComPtr<IXMLDOMNodeList> items;
    if (answer->selectNodes(L"/a:ItemSearchResponse/a:Items/a:Item", &items) != S_OK || !items)
        return nullptr;
    ComPtr<IXMLDOMNode> best;
    float bestValue = 0.0f;
    ComPtr<IXMLDOMNode> item;
    // At the end of the list nextNode answers S_FALSE, which ends the loop.
    while (items->nextNode(&item) == S_OK && item) {
        std::wstring title;
        // The title is a fresh variable for each item, so one without a title is compared as empty
        // and not with the text of the item before it.
        XmlSelectText(item.Get(), L"./a:ItemAttributes/a:Title", title);
        const float value = StringSimilarity(wanted, ComparableTitle(title));
        if (value > bestValue) {
            bestValue = value;
            best = item;
            if (value == 1.0f)
                break;
        }
    }
    return bestValue > kLeastSimilarity ? best : nullptr;
}

void TakeCover(IXMLDOMNode* item, std::wstring& coverArt)
{
    // The chain is used for its short circuit: a smaller image is looked up only when the larger
    // one gave no text.
    XmlSelectText(item, L"./a:LargeImage/a:URL", coverArt) || XmlSelectText(item, L"./a:MediumImage/a:URL", coverArt)
        || XmlSelectText(item, L"./a:SmallImage/a:URL", coverArt);
}

} // namespace

void FindMusicAlbum(MediaInfo* info, bool wantImage)
{
    const std::wstring start = RequestStart();
    if (start.empty())
        return;
    for (const std::wstring& artist : info->artists) {
        const std::wstring url = start + L"SearchIndex=Music&Artist=" + Encoded(artist) + L"&Title="
            + Encoded(info->album) + AlbumResponseGroup(info->lookupFlags) + L"&Sort=salesrank";
        ComPtr<IXMLDOMDocument2> answer = Ask(L"Album lookup at ", url);
        ComPtr<IXMLDOMNode> item = answer ? ChooseItem(answer.Get(), info->album) : nullptr;
        // A failed request and an answer without a similar enough title are treated alike, and the
        // next artist is tried.
        if (!item)
            continue;
        if (info->lookupFlags & kLookupMetadata)
            info->upnpClass = L"object.item.audioItem.musicTrack";
        if (wantImage && (info->lookupFlags & kLookupArt))
            TakeCover(item.Get(), info->coverArt);
        if (info->lookupFlags & kLookupProductCode)
            XmlSelectText(item.Get(), L"./a:ItemAttributes/a:UPC", info->upc);
        return;
    }
}

void FindMovie(MediaInfo* info, bool wantImage)
{
    const std::wstring start = RequestStart();
    if (start.empty())
        return;
    // The same text serves as search keywords and as the title to compare with, so a movie of a
    // set is matched by the set's name. It is a reference into the record, and neither field is
    // written below.
    const std::wstring& key = info->setTitle.empty() ? info->title : info->setTitle;
    const std::wstring url = start + L"SearchIndex=DVD&Keywords=" + Encoded(key) + MovieResponseGroup(info->lookupFlags)
        + L"&Sort=salesrank";
    ComPtr<IXMLDOMDocument2> answer = Ask(L"Movie lookup at ", url);
    ComPtr<IXMLDOMNode> item = answer ? ChooseItem(answer.Get(), key) : nullptr;
    if (!item)
        return;
    const DWORD flags = info->lookupFlags;
    if (flags & kLookupMetadata)
        info->upnpClass =
            info->resource.kind == stypeCDImg ? L"object.item.videoItem.movie.cdimg" : L"object.item.videoItem.movie";
    if (wantImage && (flags & kLookupArt))
        TakeCover(item.Get(), info->coverArt);
    if (flags & kLookupProductCode)
        XmlSelectText(item.Get(), L"./a:ItemAttributes/a:UPC", info->upc);
    if (!(flags & kLookupMetadata))
        return;
    // Names the record already has are kept; the service only fills an empty list, and the same
    // holds for directors, genre and rating.
    if (info->actors.empty())
        XmlCollectNameList(item.Get(), L"./a:ItemAttributes/a:Actor", info->actors);
    if (info->directors.empty())
        XmlCollectNameList(item.Get(), L"./a:ItemAttributes/a:Director", info->directors);
    if (info->genre.empty())
        XmlSelectText(item.Get(), L"./a:Subjects/a:Subject", info->genre);
    // The release date has no such test, so one found here replaces the date already in the
    // record.
    XmlSelectText(item.Get(), L"./a:ItemAttributes/a:TheatricalReleaseDate", info->date);
    std::wstring rating;
    // "PG-13 (Parental Guidance)" is stored as "PG-13"; a rating without a blank is kept whole,
    // since substr accepts npos as its length.
    if (info->rating.empty() && XmlSelectText(item.Get(), L"./a:ItemAttributes/a:AudienceRating", rating))
        info->rating = rating.substr(0, rating.find(L' '));
}

} // namespace AmazonLookup
