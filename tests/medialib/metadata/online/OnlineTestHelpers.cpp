/*
 * Builds the surroundings the online lookup tests run in. The fixture points both service settings
 * at its own server and installs its clock for the lookups, so requests stay local and waiting
 * takes no real time.
 */
#include "OnlineTestHelpers.h"

#include "common/ProductKeyValues.h"
#include "medialib/metadata/online/OnlineServiceSettings.h"

namespace online_test {

namespace {

// Each clock starts far after the last one, so no spacing carries over between tests.
std::atomic<ULONGLONG> nextStart{1000000000};

} // namespace

// fetch_add returns the old value: the first clock starts at 1000000000, the second at 2000000000.
SetClock::SetClock() : now_(nextStart.fetch_add(1000000000))
{}

void SetClock::SleepMs(ULONGLONG milliseconds)
{
    // The hook still sees the time from before the sleep.
    if (beforeSleep)
        beforeSleep();
    now_ += milliseconds;
}

// The fields are pasted in unescaped, so a caller has to pass text that is already valid XML, with
// an ampersand in a URL written as an entity.
std::string ItemSearchAnswer(const std::vector<CannedItem>& items)
{
    std::string xml = "<?xml version=\"1.0\"?><ItemSearchResponse "
                      "xmlns=\"http://webservices.amazon.com/AWSECommerceService/2005-10-05\"><Items>";
    for (const CannedItem& item : items) {
        xml += "<Item><ItemAttributes><Title>" + item.title + "</Title>";
        if (!item.upc.empty())
            xml += "<UPC>" + item.upc + "</UPC>";
        xml += item.attributes + "</ItemAttributes>";
        if (!item.imageKind.empty())
            xml += "<" + item.imageKind + "><URL>" + item.imageUrl + "</URL></" + item.imageKind + ">";
        xml += item.more + "</Item>";
    }
    return xml + "</Items></ItemSearchResponse>";
}

void SetSetting(const wchar_t* name, const std::string& value)
{
    // Each byte becomes one wide character without decoding, so values should be ASCII.
    settings_test::WriteString(HKEY_CURRENT_USER, name, std::wstring(value.begin(), value.end()));
}

OnlineLookupTest::OnlineLookupTest()
{
    SetSetting(OnlineServiceSettings::kAlbumServiceUrl, server.Url());
    SetSetting(OnlineServiceSettings::kArtistServiceUrl, server.Url());
    server.SetStamp([this] { return static_cast<long long>(clock.NowMs()); });
    SetLookupClock(&clock);
}

OnlineLookupTest::~OnlineLookupTest()
{
    // The clock is a member and dies right after this body, so the lookups must let go of it here.
    SetLookupClock(nullptr);
}

std::vector<test_support::RecordedRequest> OnlineLookupTest::RequestsTo(const std::string& prefix) const
{
    std::vector<test_support::RecordedRequest> matching;
    for (const test_support::RecordedRequest& request : server.Requests()) {
        if (request.Target().rfind(prefix, 0) == 0)
            matching.push_back(request);
    }
    return matching;
}

} // namespace online_test
