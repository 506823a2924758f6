// Sharing modes, update ids and their tracker, scan folders and the DIDL-Lite root of
// Browse output, on trees built as rows.
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/DidlWriter.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/UpdateTracker.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"
#include "platform/text/Utf.h"
#include "platform/xml/XmlWriter.h"

#include "medialib/store/RowBuilderHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace store_test;

namespace {

// Each test gets its own folder with a media library in it. Object trees are inserted through rows
// straight into MediaLibrary.db, and the behaviour under test is then driven through store, so
// both work on the same database.
class SharingAndUpdatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store must be open before the row builder exists, because the builder is constructed
        // from *store. ASSERT also keeps the test body from running when the open fails.
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
        rows = std::make_unique<RowBuilder>(*store, folder.File("MediaLibrary.db"));
    }

    // The predefined container's id; built as rows and found by a new open when the
    // store has not made it.
    std::int64_t Predefined(int number)
    {
        // A negative number stands for the parent of a top-level container and maps to the root,
        // id 0. This ends the recursion through container.parent.
        if (number < 0)
            return 0;
        // An id of -1 means the open store knows no such container. Its rows are then written by
        // hand, class first and title second, and the store is reopened so that it picks them up.
        if (store->GetPredefinedContainerId(number) == -1) {
            const PredefinedContainer& container = GetPredefinedContainer(number);
            const std::int64_t id = rows->Object(Predefined(container.parent), container.createdClass);
            rows->Property(id, L"dc:title", container.title);
            // The builder was made from *store, so it is dropped before the store. Since both are
            // replaced here, a test must call Predefined before it takes a tracker or anything
            // else tied to the current store.
            rows.reset();
            store.reset();
            // ASSERT macros return void and cannot be used in a function with a result, hence
            // EXPECT.
            EXPECT_TRUE(SUCCEEDED(OpenStore(folder, &store)));
            rows = std::make_unique<RowBuilder>(*store, folder.File("MediaLibrary.db"));
        }
        return store->GetPredefinedContainerId(number);
    }
    DWORD UpdateIdOf(std::int64_t id)
    {
        DWORD updateId = 0;
        // The lookup reports a found id with S_FALSE, not S_OK. SUCCEEDED would accept both codes,
        // so the exact value is compared.
        EXPECT_EQ(store->GetUpdateId(id, &updateId), S_FALSE);
        return updateId;
    }
    // Draining takes two steps in this order: CollectChanges brings the pending changes into the
    // tracker, then TakeChanges hands them over.
    std::vector<ContainerUpdate> Collect(UpdateTracker& tracker)
    {
        std::vector<ContainerUpdate> records;
        EXPECT_EQ(tracker.CollectChanges(), S_OK);
        EXPECT_EQ(tracker.TakeChanges(&records), S_OK);
        return records;
    }

    // Members are destroyed in reverse order, so the builder goes first, then the store, and the
    // folder outlives both.
    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    std::unique_ptr<RowBuilder> rows;
};

TEST_F(SharingAndUpdatesTest, SharingAndUnsharingMarkTheAncestors)
{
    const std::int64_t a = rows->Object(0, L"object.container.storageFolder");
    const std::int64_t b = rows->Object(a, L"object.container.storageFolder");
    const std::int64_t c = rows->Object(b, L"object.item.audioItem");
    const std::int64_t d = rows->Object(a, L"object.item.audioItem");
    // Modes are listed as root, a, b, c, d. In the expected values 1 is a shared object, 2 a
    // container with something shared below it, and 0 neither; the root stays at 2 even when
    // nothing is shared.
    const auto modes = [&] {
        return std::vector<std::int64_t>{rows->SharingMode(0), rows->SharingMode(a), rows->SharingMode(b),
                                         rows->SharingMode(c), rows->SharingMode(d)};
    };
    ASSERT_EQ(modes(), (std::vector<std::int64_t>{2, 0, 0, 0, 0}));

    ASSERT_EQ(store->SetSharingMode(c, TRUE), S_OK);
    EXPECT_EQ(modes(), (std::vector<std::int64_t>{2, 2, 2, 1, 0}));
    EXPECT_EQ(UpdateIdOf(b), 1u);
    ASSERT_EQ(store->SetSharingMode(d, TRUE), S_OK);
    EXPECT_EQ(modes(), (std::vector<std::int64_t>{2, 2, 2, 1, 1}));
    // Unsharing c leaves nothing shared in b, which drops to 0, while a keeps 2 because d is still
    // shared. Only when d goes as well does a return to 0.
    ASSERT_EQ(store->SetSharingMode(c, FALSE), S_OK);
    EXPECT_EQ(modes(), (std::vector<std::int64_t>{2, 2, 0, 0, 1}));
    ASSERT_EQ(store->SetSharingMode(d, FALSE), S_OK);
    EXPECT_EQ(modes(), (std::vector<std::int64_t>{2, 0, 0, 0, 0}));

    // A folder shares everything below it, and unsharing it empties the chain above.
    ASSERT_EQ(store->SetSharingMode(b, TRUE), S_OK);
    EXPECT_EQ(modes(), (std::vector<std::int64_t>{2, 2, 1, 1, 0}));
    ASSERT_EQ(store->SetSharingMode(b, FALSE), S_OK);
    EXPECT_EQ(modes(), (std::vector<std::int64_t>{2, 0, 0, 0, 0}));
    // Six sharing calls were made below a and its id is 4, so not every call in the subtree moves
    // it.
    EXPECT_EQ(UpdateIdOf(a), 4u);
}

TEST_F(SharingAndUpdatesTest, AllMediaHoldsItsSubtree)
{
    const std::int64_t allMedia = Predefined(PredefinedAllMedia);
    ASSERT_NE(allMedia, -1);
    const std::int64_t folderId = rows->Object(allMedia, L"object.container.storageFolder.root");
    const std::int64_t item = rows->Object(folderId, L"object.item.audioItem");
    const std::int64_t elsewhere = rows->Object(0, L"object.item.audioItem");
    // S_FALSE means the object is inside, and that includes the All Media container itself. S_OK
    // means outside, as for the root and its direct item.
    EXPECT_EQ(store->IsInAllMedia(allMedia), S_FALSE);
    EXPECT_EQ(store->IsInAllMedia(folderId), S_FALSE);
    EXPECT_EQ(store->IsInAllMedia(item), S_FALSE);
    EXPECT_EQ(store->IsInAllMedia(elsewhere), S_OK);
    EXPECT_EQ(store->IsInAllMedia(0), S_OK);
}

TEST_F(SharingAndUpdatesTest, UpdateIdsAreStoredAndPublished)
{
    const std::int64_t bookmarks = Predefined(PredefinedBookmarks);
    ASSERT_NE(bookmarks, -1);
    const std::int64_t bookmark = rows->Object(bookmarks, L"object.item");
    const std::int64_t folderId = rows->Object(0, L"object.container.storageFolder");
    const std::int64_t item = rows->Object(folderId, L"object.item.audioItem");
    const DWORD bookmarksBefore = UpdateIdOf(bookmarks);

    std::unique_ptr<UpdateTracker> tracker;
    ASSERT_EQ(store->CreateUpdateTracker(&tracker), S_OK);
    // The flag starts as TRUE so that the FALSE below proves the call wrote it. A new tracker
    // starts level with the ring.
    BOOL moved = TRUE;
    ASSERT_EQ(tracker->HasRingMoved(&moved), S_OK);
    EXPECT_FALSE(moved);

    TransactionGuard guard(store.get());
    ASSERT_EQ(guard.Begin(), S_OK);
    // With false the bump lands on the object's parent container, with true on the container
    // itself. The folder thus gets two bumps through item and one of its own, 3 in all.
    EXPECT_EQ(store->BumpUpdateId(bookmark, false), S_OK);
    EXPECT_EQ(store->BumpUpdateId(item, false), S_OK);
    EXPECT_EQ(store->BumpUpdateId(item, false), S_OK);
    EXPECT_EQ(store->BumpUpdateId(folderId, true), S_OK);
    // An unknown id fails on its own and does not spoil the transaction: the commit below still
    // succeeds and the other bumps survive.
    EXPECT_EQ(store->BumpUpdateId(123456, false), E_UNEXPECTED);
    ASSERT_EQ(guard.Commit(), S_OK);

    // The bookmarks container keeps its stored id although a bookmark in it was bumped; the new
    // value, one higher, appears only in the published records. The folder's id is both stored and
    // published.
    EXPECT_EQ(UpdateIdOf(bookmarks), bookmarksBefore);
    EXPECT_EQ(UpdateIdOf(folderId), 3u);
    ASSERT_EQ(tracker->HasRingMoved(&moved), S_OK);
    EXPECT_TRUE(moved);
    const std::vector<ContainerUpdate> records = Collect(*tracker);
    // There is one record per container, not per bump: the folder's three bumps arrive as a single
    // record with the final id 3.
    ASSERT_EQ(records.size(), 2u);
    // Searching by id keeps the checks independent of record order. The wider signed result lets
    // -1 mean "no record" without clashing with a DWORD id.
    const auto find = [&](std::int64_t id) {
        for (const auto& record : records) {
            if (record.containerId == id)
                return static_cast<std::int64_t>(record.updateId);
        }
        return std::int64_t{-1};
    };
    EXPECT_EQ(find(bookmarks), bookmarksBefore + 1);
    EXPECT_EQ(find(folderId), 3);
    EXPECT_TRUE(records[0].text.empty());
    // Collecting brought the tracker level with the ring, so it reports no movement and a second
    // collection is empty.
    ASSERT_EQ(tracker->HasRingMoved(&moved), S_OK);
    EXPECT_FALSE(moved);
    EXPECT_TRUE(Collect(*tracker).empty());

    // The change counter is tracked apart from the ring: it still counts as moved after the ring
    // was drained, and only ReadChangeCounter settles it.
    ASSERT_EQ(tracker->HasChangeCounterMoved(&moved), S_OK);
    EXPECT_TRUE(moved);
    DWORD counter = 0;
    ASSERT_EQ(tracker->ReadChangeCounter(&counter), S_OK);
    ASSERT_EQ(tracker->HasChangeCounterMoved(&moved), S_OK);
    EXPECT_FALSE(moved);
    // The vector starts with one dummy record, so finding it empty shows that the call clears old
    // content.
    std::vector<ContainerUpdate> texts{ContainerUpdate{}};
    EXPECT_EQ(tracker->TakeChangedTexts(&texts), S_OK);
    EXPECT_TRUE(texts.empty());
}

TEST_F(SharingAndUpdatesTest, ScanFolders)
{
    const auto counter = [&] {
        DWORD value = 0;
        EXPECT_EQ(store->GetScanFolderCounter(&value), S_OK);
        return value;
    };
    const DWORD start = counter();
    // The values are, by position, Path, AutoType, Type and ScanFormat, with Dir and Additional as
    // the last two.
    MediaScanRecord record{L"/m/a", 4, 0, L"%g\\%a", L"%n - %t", 1, L"x=1"};
    BOOL changed = FALSE;
    ASSERT_EQ(store->SetScanFolder(record, FALSE, &changed), S_OK);
    EXPECT_TRUE(changed);
    EXPECT_EQ(counter(), start + 1);

    // An existing path keeps its AutoType and takes the rest.
    record = {L"/m/a", 9, 0, L"%a", L"%t", 1, L"y=2"};
    ASSERT_EQ(store->SetScanFolder(record, FALSE, &changed), S_OK);
    MediaScanRecord stored;
    ASSERT_EQ(store->ReadScanFolder(L"/m/a", &stored), S_FALSE);
    EXPECT_EQ(stored.AutoType, 4);
    EXPECT_EQ(stored.ScanFormat, L"%a");
    EXPECT_EQ(stored.Additional, L"y=2");
    EXPECT_EQ(counter(), start + 2);
    // 7 is neither TRUE nor FALSE, so its survival shows that the call leaves the output alone.
    // With TRUE as second argument an existing path is not updated and the counter stays put.
    changed = 7;
    record.ScanFormat = L"ignored";
    ASSERT_EQ(store->SetScanFolder(record, TRUE, &changed), S_OK);
    EXPECT_EQ(changed, 7);
    EXPECT_EQ(counter(), start + 2);
    ASSERT_EQ(store->ReadScanFolder(L"/m/a", &stored), S_FALSE);
    EXPECT_EQ(stored.ScanFormat, L"%a");
    // For a path without a row the result is S_OK; S_FALSE is the code for a row that was found.
    EXPECT_EQ(store->ReadScanFolder(L"/m/none", &stored), S_OK);

    // Paths that differ in case are two folders; a row with Dir 0 is not in use.
    ASSERT_EQ(store->SetScanFolder({L"/m/A", 0, 0, L"", L"", 1, L""}, FALSE, &changed), S_OK);
    ASSERT_EQ(store->SetScanFolder({L"/m/file.mp3", 0, 0, L"", L"", 0, L""}, FALSE, &changed), S_OK);
    ASSERT_EQ(store->SetScanFolder({L"/m/gone", 0, -1, L"", L"", 1, L""}, FALSE, &changed), S_OK);
    ASSERT_EQ(store->SetScanFolder({L"/m/other", 0, 3, L"", L"", 1, L""}, FALSE, &changed), S_OK);
    std::vector<MediaScanRecord> folders;
    DWORD listed = 0;
    // TRUE lists the folders with Type 0 and FALSE those with another Type, here -1 and 3. The
    // file row with Dir 0 appears in neither list. The call also returns the counter that belongs
    // to the listing.
    ASSERT_EQ(store->ReadScanFolders(TRUE, &folders, &listed), S_OK);
    EXPECT_EQ(listed, counter());
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].Path, L"/m/A");
    EXPECT_EQ(folders[1].Path, L"/m/a");
    EXPECT_EQ(folders[1].Dir, 1);
    folders.clear();
    ASSERT_EQ(store->ReadScanFolders(FALSE, &folders, &listed), S_OK);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].Path, L"/m/gone");
    EXPECT_EQ(folders[1].Type, 3);

    // Marking a folder that is not in use changes no row and still moves the counter.
    DWORD before = counter();
    ASSERT_EQ(store->MarkScanFolderRemoved(L"/m/gone"), S_OK);
    EXPECT_EQ(counter(), before + 1);
    ASSERT_EQ(store->MarkScanFolderRemoved(L"/m/a"), S_OK);
    ASSERT_EQ(store->ReadScanFolder(L"/m/a", &stored), S_FALSE);
    EXPECT_EQ(stored.Type, -1);
    // Three calls since before give three steps of the counter. /m/a was already marked with -1,
    // so it is this reset that takes /m/A out of the list as well.
    ASSERT_EQ(store->ResetScanFolderTypes(), S_OK);
    EXPECT_EQ(counter(), before + 3);
    folders.clear();
    ASSERT_EQ(store->ReadScanFolders(TRUE, &folders, &listed), S_OK);
    EXPECT_TRUE(folders.empty());

    // Inside an outer transaction the counter moves with the outer commit, and not at
    // all when it rolls back.
    before = counter();
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    ASSERT_EQ(store->SetScanFolder({L"/m/new", 0, 0, L"", L"", 1, L""}, FALSE, &changed), S_OK);
    EXPECT_EQ(counter(), before);
    ASSERT_EQ(store->CommitTransaction(), S_OK);
    EXPECT_EQ(counter(), before + 1);
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    ASSERT_EQ(store->MarkScanFolderRemoved(L"/m/new"), S_OK);
    ASSERT_EQ(store->RollbackTransaction(), S_OK);
    // The empty transaction after the rollback checks that the discarded counter step is not kept
    // and applied by the next commit.
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    ASSERT_EQ(store->CommitTransaction(), S_OK);
    EXPECT_EQ(counter(), before + 1);
}

TEST_F(SharingAndUpdatesTest, BrowseOutputRoot)
{
    BOOL filterSet = TRUE;
    BOOL childCount = TRUE;
    BOOL searchable = TRUE;
    ASSERT_EQ(store->GetFilterFlags(&filterSet, &childCount, &searchable), S_OK);
    EXPECT_FALSE(filterSet);
    EXPECT_FALSE(childCount);
    EXPECT_FALSE(searchable);
    ASSERT_EQ(store->RegisterNamespace(L"lmr", L"urn:example:lmr"), S_OK);

    // The thread's own store decides which container attributes are written.
    RegisterMediaStorePath(0, folder.Library(), folder.DataFolder(), 1033, 5000);
    // WriteObject below is static and is handed no store, so it depends on this registration,
    // whereas the root element is written by the fixture's store, where the lmr namespace was
    // registered.
    ASSERT_NE(GetMediaStore(0), nullptr);

    ComPtr<IStream> stream;
    ComPtr<IMXWriter> writer;
    ComPtr<ISAXContentHandler> handler;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(CreateMxXmlWriter(&writer), S_OK);
    ASSERT_EQ(writer->put_encoding(L"UTF-8"), S_OK);
    // Without a declaration and byte order mark the stream holds just the elements, which allows
    // the exact comparison at the end.
    ASSERT_EQ(writer->put_omitXMLDeclaration(VARIANT_TRUE), S_OK);
    ASSERT_EQ(writer->put_byteOrderMark(VARIANT_FALSE), S_OK);
    ASSERT_EQ(writer->put_output(Variant(static_cast<IUnknown*>(stream.Get()))), S_OK);
    // The handler is another interface of the same writer, so SAX events sent to it end up as text
    // in the stream.
    ASSERT_EQ(writer.As(&handler), S_OK);

    MediaObject container;
    container.SetContainer(true);
    container.objectId.SetText(L"4");
    container.parentId.SetText(L"0");
    container.SetChildCount(2);
    container.upnpClass.SetText(L"object.container");
    ASSERT_EQ(store->WriteDidlRoot(handler.Get()), S_OK);
    ASSERT_EQ(DidlWriter::WriteObject(container, false, handler.Get()), S_OK);
    ASSERT_EQ(store->WriteDidlEnd(handler.Get()), S_OK);
    // A null handler is accepted and reported as success.
    EXPECT_EQ(store->WriteDidlRoot(nullptr), S_OK);
    EXPECT_EQ(store->WriteDidlEnd(nullptr), S_OK);

    STATSTG statistics{};
    ASSERT_EQ(stream->Stat(&statistics, 0), S_OK);
    std::string text(static_cast<size_t>(statistics.cbSize.QuadPart), '\0');
    LARGE_INTEGER start{};
    // Writing left the stream position at the end, so it must go back to the start or Read would
    // deliver nothing.
    ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG read = 0;
    ASSERT_EQ(stream->Read(text.data(), static_cast<ULONG>(text.size()), &read), S_OK);
    // The registered lmr prefix is declared between dc and upnp. The container carries restricted
    // and searchable although the test sets neither, and childCount shows the 2 set above.
    EXPECT_EQ(text,
              "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:lmr=\"urn:example:lmr\" "
              "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
              "<container id=\"4\" parentID=\"0\" restricted=\"0\" childCount=\"2\" searchable=\"1\">"
              "<upnp:class>object.container</upnp:class></container></DIDL-Lite>");
}

}
