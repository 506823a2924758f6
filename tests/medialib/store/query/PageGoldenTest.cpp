// The bytes of Browse and Search pages over a generated library of 1,000 tracks,
// unsorted and sorted by one and by two keys, first and late pages, as the media
// server asks for them: each page's counts and DIDL-Lite text must keep the digest
// recorded in the fixture file, and a page asked again (from a kept order) the same
// bytes, as does a page ordered by the texts instead of their places. With
// LUMARO_WRITE_GOLDEN set the run records the digests instead.
#include "avvocab/UpnpSearchCriteria.h"
#include "avvocab/UpnpSortCriteria.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/query/SearchRequest.h"
#include "medialib/store/query/ServerAddress.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/crypto/Md5.h"
#include "support/StreamBytes.h"
#include "support/TemporaryFolder.h"

#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace store_test;

namespace {

const std::string kPageDigestFile = LUMARO_FIXTURE_DIR "/store-pages/page-digests.txt";
constexpr int kGoldenTracks = 1000;
constexpr LONG kGoldenPage = 200;
constexpr LONG kLatePage = 800;

std::wstring GoldenFormat(const wchar_t* format, int value)
{
    wchar_t text[64];
    std::swprintf(text, sizeof text / sizeof text[0], format, value);
    return text;
}

std::unique_ptr<MediaElement> GoldenElement(const std::wstring& name, const std::wstring& value)
{
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(name);
    element->value.SetText(value);
    return element;
}

// Track `index`, the same for every run: titles that tie, differ only by case or
// accent, or are missing; a second artist on some tracks; some without a date.
std::unique_ptr<MediaObject> GoldenTrack(int index)
{
    auto object = std::make_unique<MediaObject>();
    object->upnpClass.SetText(L"object.item.audioItem.musicTrack");
    if (index % 97 != 5) {
        std::wstring title = GoldenFormat(L"Title %d", (index * 7919) % kGoldenTracks);
        if (index % 7 == 0)
            title = L"Shared Title";
        else if (index % 13 == 0)
            title = GoldenFormat(L"\u00e9lan %d", index % 50);
        else if (index % 17 == 0)
            title = GoldenFormat(L"title %d", index % 40);
        object->AddElement(GoldenElement(L"dc:title", title));
    }
    object->AddElement(GoldenElement(L"upnp:artist", GoldenFormat(L"Artist %03d", index % 150)));
    if (index % 11 == 0)
        object->AddElement(GoldenElement(L"upnp:artist", GoldenFormat(L"Artist %03d", (index / 11) % 150)));
    object->AddElement(GoldenElement(L"upnp:album", GoldenFormat(L"Album %d", index / 10)));
    object->AddElement(GoldenElement(L"upnp:genre", GoldenFormat(L"Genre %d", index % 20)));
    if (index % 23 != 3)
        object->AddElement(GoldenElement(L"dc:date", GoldenFormat(L"%d-06-01", 1960 + index % 60)));
    object->AddElement(GoldenElement(L"upnp:originalTrackNumber", std::to_wstring(index % 10 + 1)));
    auto res = GoldenElement(L"res", GoldenFormat(L"/music/golden/%04d.mp3", index));
    res->SetAttribute(L"protocolInfo", L"http-get:*:audio/mpeg:*");
    res->SetAttribute(L"size", std::to_wstring(4000000 + index * 1234));
    res->SetAttribute(L"duration", GoldenFormat(L"0:03:%02d.000", index % 60));
    object->AddElement(std::move(res));
    object->AddElement(GoldenElement(L"upnp:albumArtURI", GoldenFormat(L"/music/golden/%d.jpg", index / 10)));
    return object;
}

std::int64_t GoldenFolder(MediaStore& store, std::int64_t parentId, const std::wstring& title)
{
    const std::wstring text = L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                              L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                              L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"><container><dc:title>"
        + title + L"</dc:title><upnp:class>object.container.storageFolder</upnp:class></container></DIDL-Lite>";
    std::int64_t id = -1;
    return SUCCEEDED(store.ImportDidl(parentId, text.c_str(), nullptr, &id)) ? id : -1;
}

struct GoldenPage {
    std::string name;
    bool search = false;
    // Browse: a network client's request, or the own program's (every object).
    bool local = false;
    std::wstring criteria;
    std::wstring sort;
    LONG start = 0;
    // Search of the root instead of the generated folder.
    bool root = false;
    bool allowShortcut = true;
};

class PageGoldenTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        folder = new TemporaryFolder;
        ASSERT_EQ(OpenStore(*folder, &store), S_OK);
        MediaStore& s = *store;
        const std::int64_t music = GoldenFolder(s, 0, L"Music");
        tracks = GoldenFolder(s, music, L"Golden");
        ASSERT_NE(tracks, -1);
        for (int index = 0; index < kGoldenTracks; ++index) {
            if (index % 250 == 0) {
                ASSERT_EQ(s.BeginTransaction(), S_OK);
            }
            const std::unique_ptr<MediaObject> track = GoldenTrack(index);
            std::int64_t id = -1;
            ASSERT_EQ(s.ImportDidl(tracks, nullptr, track.get(), &id), S_OK) << index;
            if (index % 250 == 249) {
                ASSERT_EQ(s.CommitTransaction(), S_OK);
            }
        }
        ASSERT_EQ(s.SetSharingMode(music, TRUE), S_OK);
    }

    static void TearDownTestSuite()
    {
        store.reset();
        delete folder;
    }

    // The page's counts, update id and DIDL-Lite bytes as one text.
    static std::string Answer(const GoldenPage& page)
    {
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
        const ServerAddressRecord addresses{61210, {0x0100007F}};
        std::vector<SortCriterion> sort;
        EXPECT_EQ(UpnpSortCriteria::Parse(page.sort, sort), S_OK);
        DWORD total = 0;
        DWORD returned = 0;
        DWORD updateId = 0;
        HRESULT hr = E_FAIL;
        if (page.search) {
            std::vector<SearchCriterion> criteria;
            if (!page.criteria.empty()) {
                EXPECT_EQ(UpnpSearchCriteria::ParseText(page.criteria, criteria), S_OK);
            }
            SearchRequest request;
            request.serverAddresses = &addresses;
            request.containerId = page.root ? 0 : tracks;
            request.allObjects = page.local;
            request.writerOptions = page.local ? 1 : 0;
            request.criteria = &criteria;
            request.sort = &sort;
            request.startingIndex = static_cast<DWORD>(page.start);
            request.requestedCount = kGoldenPage;
            request.output = stream.Get();
            request.allowShortcut = page.allowShortcut;
            hr = store->Search(request, &total, &returned, &updateId);
        } else {
            hr =
                store->Browse(&addresses, &tracks, nullptr, page.local, page.local ? 1 : 0, TRUE, FALSE, nullptr, &sort,
                              page.start, kGoldenPage, &total, &returned, &updateId, nullptr, stream.Get(), nullptr);
        }
        EXPECT_EQ(hr, S_OK) << page.name;
        std::ostringstream text;
        text << total << ' ' << returned << ' ' << updateId << '\n' << test_support::ReadWholeStream(stream.Get());
        return text.str();
    }

    static inline TemporaryFolder* folder = nullptr;
    static inline std::unique_ptr<MediaStore> store;
    static inline std::int64_t tracks = -1;
};

const std::vector<GoldenPage> kGoldenPages = {
    {"browse-unsorted-first", false, false, L"", L"", 0},
    {"browse-unsorted-late", false, false, L"", L"", kLatePage},
    {"browse-title-first", false, false, L"", L"+dc:title", 0},
    {"browse-title-late", false, false, L"", L"+dc:title", kLatePage},
    {"browse-artist-date-first", false, false, L"", L"+upnp:artist,-dc:date", 0},
    {"browse-artist-date-late", false, false, L"", L"+upnp:artist,-dc:date", kLatePage},
    {"browse-local-title-late", false, true, L"", L"-dc:title", kLatePage},
    {"search-unsorted-first", true, false, L"", L"", 0},
    {"search-unsorted-late", true, false, L"", L"", kLatePage},
    {"search-title-first", true, false, L"", L"+dc:title", 0},
    {"search-title-late", true, false, L"", L"+dc:title", kLatePage},
    {"search-artist-date-first", true, false, L"", L"+upnp:artist,-dc:date", 0},
    {"search-artist-date-late", true, false, L"", L"+upnp:artist,-dc:date", kLatePage},
    {"search-local-title-late", true, true, L"", L"-dc:title", kLatePage},
    {"search-class-title", true, false, L"upnp:class derivedfrom \"object.item.audioItem\"", L"+dc:title", 600},
    {"search-artist-root", true, false, L"upnp:artist contains \"Artist 04\"", L"", 0, true},
    {"search-artist-root-title", true, false, L"upnp:artist contains \"Artist 04\"", L"+dc:title", 0, true},
    {"search-artist-root-shortcut", true, true, L"upnp:artist contains \"Artist 04\"", L"+upnp:artist", 0, true},
    {"search-artist-root-general", true, true, L"upnp:artist contains \"Artist 04\"", L"+upnp:artist", 0, true, false},
};

TEST_F(PageGoldenTest, PagesKeepTheirRecordedBytes)
{
    std::string actual;
    for (const GoldenPage& page : kGoldenPages) {
        const std::string answer = Answer(page);
        // Asked again, the page comes from the order kept for it, if any.
        EXPECT_TRUE(Answer(page) == answer) << page.name << " changed when asked again";
        std::string digest;
        ASSERT_TRUE(Md5HexDigest(answer.data(), answer.size(), digest));
        actual += page.name + ' ' + digest + '\n';
    }
    if (std::getenv("LUMARO_WRITE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(std::filesystem::path(kPageDigestFile).parent_path());
        test_support::WriteText(kPageDigestFile, actual);
        GTEST_SKIP() << "rewrote " << kPageDigestFile;
    }
    EXPECT_EQ(actual, test_support::ReadText(kPageDigestFile))
        << "LUMARO_WRITE_GOLDEN=1 rewrites the digests when a change is deliberate";
}

// Outside a transaction sorted pages order by the places of the values among the
// library's values, inside one by the texts themselves: the bytes are the same. The
// later sorted pages take every form of the sorting statements.
TEST_F(PageGoldenTest, OrdersByPlaceAndByTextGiveTheSamePages)
{
    for (const GoldenPage& page : kGoldenPages) {
        if (page.sort.empty() || page.start == 0)
            continue;
        const std::string byPlace = Answer(page);
        ASSERT_EQ(store->BeginTransaction(), S_OK);
        const std::string byText = Answer(page);
        ASSERT_EQ(store->RollbackTransaction(), S_OK);
        EXPECT_TRUE(byPlace == byText) << page.name;
    }
}

} // namespace
