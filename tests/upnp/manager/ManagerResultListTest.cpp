// The manager's result lists over the in-process server and the fixture library:
// what a page script sees of its own library.
#include "common/TextEncoders.h"
#include "platform/com/ComIdentity.h"
#include "upnp/manager/ResultListTestHelpers.h"

#include <gtest/gtest.h>

using namespace manager_test;

namespace {

// A new fixture is made for each test, so the sink's counts start at zero and a finish seen here
// belongs to that test's own request.
class ManagerResultListTest : public InProcessManagerTest {
protected:
    void Settle()
    {
        ASSERT_TRUE(PumpUntil([&] { return sink->finished > 0; }));
        // The condition is never true, so this pumps for the whole 50 ms and lets messages still
        // queued after the finish reach the list and its listener.
        PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
};

// Compares neighbours only: equal titles pass, and a list of none or one counts as sorted because
// the loop starts at 1.
bool Sorted(const std::vector<std::wstring>& titles)
{
    for (std::size_t at = 1; at < titles.size(); ++at) {
        if (CompareStringUserDefault(titles[at - 1], titles[at]) > 0)
            return false;
    }
    return true;
}

}

TEST_F(ManagerResultListTest, TheRootOfTheOwnLibraryShowsNoDataContainers)
{
    ComPtr<IResultList> browse;
    ASSERT_EQ(S_OK,
              manager->StartBrowse(local.Get(), L"0", TRUE, std::nullopt, {{L"dc:title", L"", true}}, sink.Get(),
                                   nullptr, browse.GetAddressOf()));
    // The listener must hear every insertion for the comparison below to hold, so it is attached
    // before Settle pumps.
    const ComPtr<ShadowListener> shadow = ListenTo(browse.Get());
    Settle();
    const std::vector<std::wstring> titles = TitlesOf(browse.Get());
    EXPECT_EQ(titles, shadow->shadow);
    // One server's entries keep the order it answered in.
    EXPECT_NE(titles.end(), std::find(titles.begin(), titles.end(), L"Music"));
    // Music has been looked for first, so these absences cannot pass unnoticed on an empty list.
    for (const wchar_t* data : {L"Bookmarks", L"QANs", L"Media Data", L"Extended Playlists"})
        EXPECT_EQ(titles.end(), std::find(titles.begin(), titles.end(), data)) << data;
}

TEST_F(ManagerResultListTest, ASearchOfTheOwnLibraryIsSortedAndCountsItsMatches)
{
    std::vector<SearchCriterion> criteria(1);
    criteria[0].property = L"upnp:class";
    criteria[0].value = L"object.item.audioItem";
    // Matches the class and those below it, such as object.item.audioItem.musicTrack, not just the
    // exact name.
    criteria[0].op = usoDerivedFrom;
    ComPtr<ISortedResultList> search;
    ASSERT_EQ(S_OK,
              manager->StartSearch(nullptr, FALSE, FALSE, criteria, std::nullopt, {{L"dc:title", L"", true}},
                                   sink.Get(), nullptr, search.GetAddressOf()));
    const ComPtr<ShadowListener> shadow = ListenTo(search.Get());
    ASSERT_TRUE(PumpUntil([&] { return sink->finished > 0; }));
    // The answer's total is there as soon as the request has finished.
    const LONG total = search->GetTotalMatches();
    // Settle is not used in this test because the total has to be read before this extra pumping.
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    const std::vector<std::wstring> titles = TitlesOf(search.Get());
    EXPECT_EQ(titles, shadow->shadow);
    EXPECT_EQ(static_cast<LONG>(titles.size()), total);
    EXPECT_TRUE(Sorted(titles));
    EXPECT_NE(titles.end(), std::find(titles.begin(), titles.end(), L"Snow"));

    std::unique_ptr<MediaObject> copy;
    ComPtr<IUnknown> origin;
    ASSERT_EQ(S_OK, search->GetItem(0, &copy, origin.GetAddressOf()));
    ASSERT_TRUE(copy);
    ComPtr<IUpnpServiceClient> service;
    local->GetService(usiContentDirectory, TRUE, service.GetAddressOf());
    // Pointers to different interfaces of one object may differ, so the COM identities are
    // compared.
    EXPECT_EQ(ComIdentity(service.Get()).Get(), ComIdentity(origin.Get()).Get());
}
