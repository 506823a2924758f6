// Quick-access number records made, renamed and removed through the in-process server
// on the fixture library.
#include "Lumaro/library/playlists/QanRecords.h"
#include "Lumaro/library/playlists/OwnLibraryRecords.h"
#include "support/NetworkNamespace.h"
#include "upnp/manager/ManagerTestHelpers.h"
#include "upnp/services/ContentLibraryHelpers.h"
#include "upnp/soap/RecordingSinkHelpers.h"

#include <gtest/gtest.h>

using manager_test::PumpUntil;

namespace {

// Works one level below the application: a manager with its in-process server, and that server's
// content directory as the origin for renaming and destroying records. Edits report to a sink, and
// the results are read back by searching the library.
class QanRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&manager));
        manager->Start(services_test::ContentLibrary::Get().DataFolder(), true);
        // Start doesn't mean that the server can be found yet; the lookup below relies on this
        // wait.
        ASSERT_TRUE(manager->WaitReady(20000));
        ComPtr<IMediaServerEntry> local;
        ASSERT_EQ(S_OK, manager->FindServerByUdn(L"", local.GetAddressOf()));
        ASSERT_EQ(S_OK, local->GetService(usiContentDirectory, TRUE, origin.GetAddressOf()));
    }
    void TearDown() override
    {
        // There is no manager when SetUp stopped before making one.
        if (manager)
            manager->Stop();
    }

    // The records of the media id, as the library answers a search for them.
    std::vector<std::wstring> NumbersOf(const std::wstring& mediaId, services_test::Listing* listing = nullptr)
    {
        // A record's title is its number, so the titles found are the numbers. The media id goes
        // between the quotes as it stands and must not contain a quote itself.
        services_test::Listing found = services_test::SearchLibrary(
            L"upnp:class = \"object.item.qan\" and upnp:lmrmediaid = \"" + mediaId + L"\"");
        EXPECT_EQ(found.hr, S_OK);
        std::vector<std::wstring> titles = found.Titles();
        if (listing)
            *listing = std::move(found);
        return titles;
    }

    // Waits for the sink's first outcome and compares the start of the last call recorded. Each
    // action needs a fresh sink, because an outcome left from an earlier action would end the wait
    // at once.
    bool Await(const ComPtr<RecordingSink>& sink, const wchar_t* outcome)
    {
        if (!PumpUntil([&] { return sink->Outcomes() > 0; }))
            return false;
        const std::vector<std::wstring> calls = sink->Calls();
        return !calls.empty() && calls.back().starts_with(outcome);
    }

    std::unique_ptr<UpnpManager> manager;
    ComPtr<IUpnpServiceClient> origin;
};

}

TEST_F(QanRecordsTest, RecordsAreMadeInTheQanContainerRenamedAndRemoved)
{
    const std::wstring mediaId = L"11111111-2222-33333333333333333333:42";
    // The same number is given twice on purpose: both creates succeed and the library keeps two
    // records, not one.
    for (const wchar_t* number : {L"12", L"12"}) {
        const ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
        ASSERT_EQ(S_OK, CreateInOwnLibrary(*manager, PredefinedQans, QanRecords::Make(mediaId, number), sink.Get()));
        ASSERT_TRUE(Await(sink, L"create "));
    }
    services_test::Listing listing;
    ASSERT_EQ(NumbersOf(mediaId, &listing), (std::vector<std::wstring>{L"12", L"12"}));
    const std::wstring container = std::to_wstring(services_test::ContentLibrary::Get().Predefined(PredefinedQans));
    for (const auto& record : listing.objects)
        EXPECT_EQ(record->parentId.GetText(), container);

    // The listing is read once, before the renames. Its records keep their object ids, so the same
    // objects serve for the removal below although their titles still say "12".
    for (const auto& record : listing.objects) {
        const ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
        ASSERT_EQ(S_OK, QanRecords::Rename(origin.Get(), *record, L"7", sink.Get()));
        ASSERT_TRUE(Await(sink, L"update"));
    }
    EXPECT_EQ(NumbersOf(mediaId), (std::vector<std::wstring>{L"7", L"7"}));
    // The same object number under another device is a different media id and finds nothing.
    EXPECT_TRUE(NumbersOf(L"other:42").empty());

    for (const auto& record : listing.objects) {
        const ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
        ASSERT_EQ(S_OK, QanRecords::Destroy(origin.Get(), *record, sink.Get()));
        ASSERT_TRUE(Await(sink, L"destroy"));
    }
    EXPECT_TRUE(NumbersOf(mediaId).empty());
    EXPECT_EQ(E_UNEXPECTED, QanRecords::Destroy(nullptr, *listing.objects[0], nullptr));
}
