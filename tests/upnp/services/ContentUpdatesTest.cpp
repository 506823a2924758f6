// Change reports of the content services: the listener, CheckUpdates after another
// process edited the library, and the clean-up.
#include "common/SystemQueries.h"
#include "idl/UpdateIdListener.h"
#include "medialib/store/PredefinedContainers.h"
#include "support/ChildProcess.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace services_test;

namespace {

// Records the reports; a second interface lets the tests name it through another face.
class RecordingListener final : public ComObject<IUpdateIdListener, ICancelToken> {
public:
    HRESULT OnSystemUpdateId(DWORD id) override
    {
        systemUpdateIds.push_back(id);
        return S_OK;
    }
    HRESULT OnContainerUpdateIds(const ContainerUpdateRecord* records, ULONG count) override
    {
        // Keeps one inner vector per report, so a test can tell one report of two containers from
        // two reports of one. The records are copied and outlive the call.
        containers.emplace_back(records, records + count);
        return S_OK;
    }
    HRESULT IsCancelled(BOOL* cancelled) override
    {
        *cancelled = FALSE;
        return S_OK;
    }
    void Clear()
    {
        systemUpdateIds.clear();
        containers.clear();
    }

    std::vector<DWORD> systemUpdateIds;
    std::vector<std::vector<ContainerUpdateRecord>> containers;
};

class ContentUpdatesTest : public ::testing::Test {
protected:
    // The service outlives a test, so changes left by an earlier one may still be waiting. They
    // are drained into the new listener and then cleared, which lets the tests count reports from
    // zero.
    void SetUp() override
    {
        directory = ContentLibrary::Get().Directory();
        ASSERT_EQ(S_OK, directory->SetUpdateListener(listener.Get()));
        ASSERT_EQ(S_OK, directory->Poll());
        ASSERT_EQ(S_OK, directory->CheckUpdates());
        listener->Clear();
    }
    // The service lives on after the fixture, so it must let go of this test's listener.
    void TearDown() override { directory->SetUpdateListener(nullptr); }

    // Retitles an object from a forked child with a store of its own.
    int RetitleInChild(std::int64_t id, const std::wstring& from, const std::wstring& to)
    {
        // Read in the parent before the child starts and captured by value: the child opens its
        // own store on the same database and does not use the parent's.
        const std::wstring dataFolder = ContentLibrary::Get().DataFolder();
        return RunChild([=] {
            std::unique_ptr<MediaStore> store;
            if (FAILED(MediaStore::Create(&store))
                || FAILED(store->Open(dataFolder + L"MediaLibrary.db", dataFolder, GetDatabaseLcid(), 5000, false)))
                return ChildFailed;
            UpnpTagValueList current;
            UpnpTagValueList replacement;
            if (FAILED(UpnpTagValues::Parse(L"<dc:title>" + from + L"</dc:title>", current))
                || FAILED(UpnpTagValues::Parse(L"<dc:title>" + to + L"</dc:title>", replacement)))
                return ChildFailed;
            // UpdateObject takes the old and the new elements as parallel arrays, here of one
            // entry. The pointers are borrowed from the two lists, which therefore have to stay
            // alive until the call returns.
            MediaElement* currents[] = {current[0].get()};
            MediaElement* replacements[] = {replacement[0].get()};
            return SUCCEEDED(store->UpdateObject(&id, nullptr, true, false, currents, replacements, 1)) ? ChildOk
                                                                                                        : ChildFailed;
        });
    }

    // Borrowed from the library, which owns the service.
    IContentDirectoryService* directory = nullptr;
    ComPtr<RecordingListener> listener = MakeComObject<RecordingListener>();
};

}

TEST_F(ContentUpdatesTest, AnotherProcessesEditIsReportedOnce)
{
    ContentLibrary& library = ContentLibrary::Get();
    ULONG before = 0;
    ASSERT_EQ(S_OK, directory->GetSystemUpdateID(&before));
    ASSERT_EQ(ChildOk, RetitleInChild(library.Id(L"Wall"), L"Wall", L"Wall Two"));

    // A peer asking for the value in between does not hide the report.
    ULONG asked = 0;
    ASSERT_EQ(S_OK, directory->GetSystemUpdateID(&asked));
    EXPECT_NE(before, asked);

    ASSERT_EQ(S_OK, directory->Poll());
    ASSERT_EQ(S_OK, directory->CheckUpdates());
    // One report, carrying the value the peer was already told: asking moved the visible id on but
    // did not mark it as reported.
    EXPECT_EQ(std::vector<DWORD>{asked}, listener->systemUpdateIds);
    ASSERT_EQ(1u, listener->containers.size());
    ASSERT_FALSE(listener->containers[0].empty());
    MediaStore& store = library.Store();
    for (const ContainerUpdateRecord& record : listener->containers[0]) {
        DWORD stored = 0;
        // S_FALSE is the answer expected for a stored id. It is a success code too, so a plain
        // SUCCEEDED check would not tell it from S_OK.
        EXPECT_EQ(S_FALSE, store.GetUpdateId(record.containerId, &stored)) << record.containerId;
        EXPECT_EQ(stored, record.updateId) << record.containerId;
    }

    listener->Clear();
    // Nothing was edited since, so a second round has to stay silent.
    ASSERT_EQ(S_OK, directory->Poll());
    ASSERT_EQ(S_OK, directory->CheckUpdates());
    EXPECT_TRUE(listener->systemUpdateIds.empty());
    EXPECT_TRUE(listener->containers.empty());
}

TEST_F(ContentUpdatesTest, OnlyTheListenerItselfRemovesIt)
{
    ComPtr<RecordingListener> other = MakeComObject<RecordingListener>();
    // The call succeeds although this listener is not the registered one, and the registered one
    // keeps its place, as the next edit shows.
    ASSERT_EQ(S_OK, directory->RemoveUpdateListener(other->Identity()));
    ASSERT_EQ(ChildOk, RetitleInChild(ContentLibrary::Get().Id(L"Snow"), L"Snow", L"Snow Two"));
    ASSERT_EQ(S_OK, directory->CheckUpdates());
    EXPECT_EQ(1u, listener->systemUpdateIds.size());

    listener->Clear();
    // The cast gives a different interface pointer to the same object than the one registered, so
    // the service has to compare object identity, not pointer values.
    ASSERT_EQ(S_OK, directory->RemoveUpdateListener(static_cast<ICancelToken*>(listener.Get())));
    // This edit is the change that must go unreported, and it also gives the track its old title
    // back.
    ASSERT_EQ(ChildOk, RetitleInChild(ContentLibrary::Get().Id(L"Snow"), L"Snow Two", L"Snow"));
    ASSERT_EQ(S_OK, directory->Poll());
    ASSERT_EQ(S_OK, directory->CheckUpdates());
    EXPECT_TRUE(listener->systemUpdateIds.empty());
    EXPECT_TRUE(listener->containers.empty());
}

TEST_F(ContentUpdatesTest, CompactRemovesAnAlbumWhoseTracksAreGone)
{
    ContentLibrary& library = ContentLibrary::Get();
    // Without this check, the -1 further down could also come from an album that was not there to
    // begin with.
    ASSERT_GE(library.Category(PredefinedMusicAlbum, L"Open 90"), 0);
    // "Gate" is the sole track of "Open 90", so deleting it empties that album; "Late 89" still
    // has its track and must survive.
    ASSERT_EQ(S_OK, directory->DestroyObject(std::to_wstring(library.Id(L"Gate")), FALSE));
    ASSERT_EQ(S_OK, directory->Compact());
    EXPECT_EQ(-1, library.Category(PredefinedMusicAlbum, L"Open 90"));
    EXPECT_GE(library.Category(PredefinedMusicAlbum, L"Late 89"), 0);
}
