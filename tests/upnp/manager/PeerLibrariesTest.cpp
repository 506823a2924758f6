// The result lists over three real servers in the suite's private network namespace:
// the in-process server on the fixture library, the media server program on "another
// computer" with a copy of that library, and MiniDLNA on a folder of generated MP3s.
#include "LumaroDMS/DmsTestHelpers.h"
#include "common/TextEncoders.h"
#include "platform/com/ComIdentity.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"
#include "support/OtherComputer.h"
#include "upnp/ServerIdentity.h"
#include "upnp/control/MiniDlnaHelpers.h"
#include "upnp/manager/ResultListTestHelpers.h"
#include "upnp/services/ContentLibraryHelpers.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

using namespace manager_test;

namespace {

constexpr wchar_t OtherUdn[] = L"44444444-5555-66666666666666666666";

class PeerLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        if (access(control_test::MiniDlna, X_OK) != 0)
            GTEST_SKIP() << "minidlnad is not installed (make setup installs minidlna)";
        const std::wstring libraryA = services_test::ContentLibrary::Get().DataFolder();
        ASSERT_TRUE(dms_test::SetMachineString(ServerUdnSetting, OtherUdn));
        ASSERT_TRUE(dms_test::AllowPeers(Utf8ToWide(TestSideAddress)));
        otherData = otherFolders.DataFolder();
        otherRuntime = otherFolders.RuntimeFolder();
        CopyLibrary(WideToUtf8(libraryA), otherData);
        own = std::make_unique<dms_test::DmsFolders>();
        ASSERT_TRUE(dms_test::AllowPeers(Utf8ToWide(TestSideAddress)));
        GetUpnpAddressFilter().Load();

        ASSERT_TRUE(control_test::MakePeerFolder(miniDlnaFolder, "Tracks", {"Zebra", "Apple", "Mango"}));
        miniDlna = std::make_unique<control_test::MiniDlnaPeer>(miniDlnaFolder);
        ASSERT_TRUE(miniDlna->Start());
        ASSERT_TRUE(other.Start(LUMARO_DMS_PROGRAM,
                                {"LUMARO_DATA_DIR=" + otherData, "LUMARO_RUNTIME_DIR=" + otherRuntime,
                                 "LSAN_OPTIONS=exitcode=23"}));

        ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&manager));
        manager->Start(libraryA, true);
        ASSERT_TRUE(manager->WaitReady(20000));
        ASSERT_EQ(S_OK, manager->FindServerByUdn(L"", local.GetAddressOf()));
        ASSERT_TRUE(PumpUntil(
            [&] {
                return SUCCEEDED(manager->FindServerByUdn(OtherUdn, remote.ReleaseAndGetAddressOf()))
                    && SUCCEEDED(manager->FindServerByName(L"Tracks", nullptr));
            },
            std::chrono::seconds(40)));
    }

    void TearDown() override
    {
        if (manager)
            manager->Stop();
        manager.reset();
        other.Stop();
        if (miniDlna)
            miniDlna->Stop(SIGTERM);
    }

    static void CopyLibrary(const std::string& from, const std::string& to)
    {
        for (const char* file : {"MediaLibrary.db", "MediaLibrary.db-wal"}) {
            if (std::filesystem::exists(from + file))
                std::filesystem::copy_file(from + file, to + file);
        }
    }

    // An audio search sorted by title, settled; empty when it did not finish.
    std::vector<std::wstring> Search(IMediaServerEntry* server, BOOL allowDuplicates,
                                     ComPtr<ISortedResultList>& search)
    {
        std::vector<SearchCriterion> criteria(1);
        criteria[0].property = L"upnp:class";
        criteria[0].value = L"object.item.audioItem";
        criteria[0].op = usoDerivedFrom;
        const ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
        EXPECT_EQ(S_OK,
                  manager->StartSearch(server, allowDuplicates, FALSE, criteria, std::nullopt,
                                       {{L"dc:title", L"", true}}, sink.Get(), nullptr,
                                       search.ReleaseAndGetAddressOf()));
        const ComPtr<ShadowListener> shadow = ListenTo(search.Get());
        if (!PumpUntil([&] { return sink->finished > 0; }))
            return {};
        PumpUntil([] { return false; }, std::chrono::milliseconds(100));
        const std::vector<std::wstring> titles = TitlesOf(search.Get());
        EXPECT_EQ(titles, shadow->shadow);
        return titles;
    }

    dms_test::DmsFolders otherFolders;
    std::string otherData;
    std::string otherRuntime;
    std::unique_ptr<dms_test::DmsFolders> own;
    test_support::TemporaryFolder miniDlnaFolder{"lumaro-minidlna"};
    std::unique_ptr<control_test::MiniDlnaPeer> miniDlna;
    OtherComputer other;
    std::unique_ptr<UpnpManager> manager;
    ComPtr<IMediaServerEntry> local;
    ComPtr<IMediaServerEntry> remote;
};

std::vector<std::wstring> SortedTitles(std::vector<std::wstring> titles)
{
    std::stable_sort(titles.begin(), titles.end(), [](const std::wstring& left, const std::wstring& right) {
        return CompareStringUserDefault(left, right) < 0;
    });
    return titles;
}

}

TEST_F(PeerLibrariesTest, ASearchOverThreeServersMergesSharedTitlesOnceAndSumsTheMatches)
{
    // The program shares what its library shares: "Secret" stays on this machine.
    ComPtr<ISortedResultList> search;
    const std::vector<std::wstring> libraryA = Search(local.Get(), FALSE, search);
    const LONG matchesA = search->GetTotalMatches();
    const std::vector<std::wstring> libraryB = Search(remote.Get(), FALSE, search);
    const LONG matchesB = search->GetTotalMatches();
    ASSERT_NE(libraryA.end(), std::find(libraryA.begin(), libraryA.end(), L"Secret"));
    ASSERT_EQ(libraryB.end(), std::find(libraryB.begin(), libraryB.end(), L"Secret"));
    ASSERT_EQ(static_cast<std::size_t>(matchesB), libraryA.size() - 1);
    const std::vector<std::wstring> tracks{L"Apple", L"Mango", L"Zebra"};
    std::vector<std::wstring> once = libraryA;
    once.insert(once.end(), tracks.begin(), tracks.end());
    once = SortedTitles(once);

    // Until its search capabilities have arrived, MiniDLNA is asked nothing.
    std::vector<std::wstring> merged;
    for (int attempt = 0; attempt < 40 && merged != once; ++attempt)
        merged = Search(nullptr, FALSE, search);
    ASSERT_EQ(once, merged);
    EXPECT_EQ(matchesA + matchesB + 3, search->GetTotalMatches());
    // A title both libraries hold comes from the first record, the in-process server.
    const auto snow = std::find(merged.begin(), merged.end(), L"Snow");
    ASSERT_NE(merged.end(), snow);
    std::unique_ptr<MediaObject> copy;
    ComPtr<IUnknown> origin;
    ASSERT_EQ(S_OK, search->GetItem(static_cast<LONG>(snow - merged.begin()), &copy, origin.GetAddressOf()));
    ASSERT_TRUE(copy);
    ComPtr<IUpnpServiceClient> service;
    local->GetService(usiContentDirectory, TRUE, service.GetAddressOf());
    EXPECT_EQ(ComIdentity(service.Get()).Get(), ComIdentity(origin.Get()).Get());

    std::vector<std::wstring> twice = libraryA;
    twice.insert(twice.end(), libraryB.begin(), libraryB.end());
    twice.insert(twice.end(), tracks.begin(), tracks.end());
    EXPECT_EQ(SortedTitles(twice), Search(nullptr, TRUE, search));
    EXPECT_EQ(matchesA + matchesB + 3, search->GetTotalMatches());
}
