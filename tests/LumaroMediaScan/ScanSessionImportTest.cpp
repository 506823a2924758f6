/*
 * Checks what single imports and folder changes leave in a real library. StartSession comes first
 * in each fixture test, because it registers the library and sets the store that later lookups
 * use. After that a test calls Import, which goes straight to the session's NeedsImport and
 * ImportFile, or Handle, which sends a change through the queue and one pass. Results are read
 * back as store objects, as queued import requests or as rows of the database file.
 */
#include <gtest/gtest.h>

#include "LumaroMediaScan/MediaDataRecord.h"
#include "LumaroMediaScan/ScanImportHelpers.h"
#include "LumaroMediaScan/ScanModule.h"
#include "LumaroMediaScan/ScanSession.h"
#include "common/MediaFileTypes.h"
#include "idl/MediaScanPathType.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/text/Utf.h"
#include "support/DecimalCommaLocale.h"
#include "support/ScannerLauncher.h"
#include "support/TemporaryFolder.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace scan_test;
using test_support::DecimalCommaLocale;
using test_support::ScannerLauncher;
using test_support::TemporaryFolder;
using Pass = ScanSession::PassResult;

// The session runs in this process, pass by pass, over a real library; the launcher
// lends its folders and its queue.
class ScanSessionImportTest : public ::testing::Test {
protected:
    // The identity is written before Start, which is when a session picks it up. The store can be
    // looked up only after RegisterLibrary, and the scan folder is added through that same store.
    // The second idle pass shows that adding the folder left no work in the queue, so each test
    // begins with nothing pending.
    void StartSession(const std::wstring& deviceIdentity = L"")
    {
        SetTextValue(HKEY_LOCAL_MACHINE, L"UPnPUDN", deviceIdentity);
        launcher_.NewSession();
        session_.Start(launcher_.Session());
        session_.RegisterLibrary();
        ASSERT_EQ(session_.RunPass(), Pass::Idle);
        store_ = FindThreadMediaStore(ScanSession::kStoreIndex);
        ASSERT_NE(store_, nullptr);
        AddScanFolder(*store_, media_, msptMixed);
        ASSERT_EQ(session_.RunPass(), Pass::Idle);
    }

    // The wide form of a path below folder_, as the session and the store take it; folder_.File
    // gives the narrow form for the file system calls.
    std::wstring MediaPath(const std::string& relative) const { return media_ + L"/" + Utf8ToWide(relative); }

    void MakeFile(const std::string& relative)
    {
        // An output stream does not create folders, so the parents must exist before the file is
        // opened.
        std::filesystem::create_directories(std::filesystem::path(folder_.File(relative)).parent_path());
        std::ofstream(folder_.File(relative)) << "x";
    }

    // An audio record as the reader would give it, without reading a file.
    MediaInfo AudioInfo(const std::wstring& path, const std::wstring& title, const std::wstring& writeTime)
    {
        MediaInfo info;
        info.resource.path = path;
        info.resource.kind = stypeAudio;
        info.resource.writeTime = writeTime;
        info.title = title;
        return info;
    }

    // Takes the record by value because NeedsImport writes the id and class of an existing object
    // into it, and ImportFile then works from that copy. The answer of NeedsImport is ignored on
    // purpose: the media data tests import one path again with an unchanged write time, and
    // ImportFile must still run.
    HRESULT Import(MediaInfo info, const SideCarValues* sideCar = nullptr)
    {
        session_.NeedsImport(info);
        return session_.ImportFile(info, sideCar, 0, -1);
    }

    // Expects an otherwise empty queue, so that the one pass takes exactly this entry. ASSERT
    // macros return from the function they stand in, so this helper has to return void.
    void Handle(const std::wstring& path, FileChangeType change)
    {
        ASSERT_EQ(launcher_.Queue()->Add(path, L"", change, FileQueueMonitorChange), S_OK);
        ASSERT_EQ(session_.RunPass(), Pass::Handled);
    }

    std::vector<std::wstring> ImportRequests()
    {
        std::vector<ImportRequest> requests;
        // Listing does not take the requests; they stay queued until a pass handles them.
        launcher_.Queue()->ListImportRequests(&requests);
        std::vector<std::wstring> paths;
        for (const ImportRequest& request : requests)
            paths.push_back(request.filename);
        return paths;
    }

    MediaObjectList MediaDataRecords()
    {
        MediaObjectList records;
        for (auto& object : AllObjects(*store_)) {
            if (object->upnpClass.GetText() == L"object.item.mediadata")
                records.push_back(std::move(object));
        }
        return records;
    }

    // The order of these members matters: media_ is initialised from folder_ and session_ from
    // module_. Destruction runs in reverse, so the session goes before the module, the media
    // folder and the launcher. The store is only borrowed and is not deleted here.
    ScannerLauncher launcher_{LUMARO_MEDIASCAN_PROGRAM};
    TemporaryFolder folder_{"lumaro-scan-media"};
    std::wstring media_ = Utf8ToWide(folder_.Path());
    ScanModule module_;
    ScanSession session_{module_};
    MediaStore* store_ = nullptr;
};

TEST_F(ScanSessionImportTest, FolderModifyQueuesOneImportAndHiddenFolderLosesItsObjects)
{
    StartSession();
    MakeFile("Sub/a.mp3");
    const std::wstring sub = MediaPath("Sub");
    // The folder has no object yet, so its change queues a request for the folder itself, not for
    // the file in it.
    Handle(sub, fctModify);
    EXPECT_EQ(ImportRequests(), std::vector<std::wstring>{sub});
    // The request is taken (the walker's seam), the folder gets its object.
    ASSERT_EQ(session_.RunPass(), Pass::Handled);
    // Starts at -1 and receives the folder's id. With the object in the library, the same change
    // now queues nothing.
    std::int64_t folderId = -1;
    ASSERT_EQ(store_->GetOrCreateFolderObject(sub, FALSE, &folderId), S_OK);
    Handle(sub, fctModify);
    EXPECT_TRUE(ImportRequests().empty());

    // A folder outside every scan folder queues nothing.
    TemporaryFolder outside;
    Handle(Utf8ToWide(outside.Path()), fctModify);
    EXPECT_TRUE(ImportRequests().empty());

    MakeFile(".hidden/b.mp3");
    const std::wstring hiddenFile = MediaPath(".hidden/b.mp3");
    // Importing directly puts an object below the hidden folder, and the check after it proves the
    // object is there. Only then does its absence after the folder's change show a removal.
    ASSERT_EQ(Import(AudioInfo(hiddenFile, L"B", L"2020-01-01:00:00:00")), S_OK);
    ASSERT_NE(ObjectOfPath(*store_, hiddenFile), nullptr);
    Handle(MediaPath(".hidden"), fctModify);
    EXPECT_EQ(ObjectOfPath(*store_, hiddenFile), nullptr);
    EXPECT_TRUE(ImportRequests().empty());
}

TEST_F(ScanSessionImportTest, NeedsImportComparesTheWriteTimeText)
{
    StartSession();
    const std::wstring path = MediaPath("a.mp3");
    MediaInfo info = AudioInfo(path, L"A", L"2021-05-01:10:00:00");
    // An unknown path needs an import and leaves the id at -1. The same record then goes to
    // ImportFile, which stores the write time that the cases below are compared with.
    EXPECT_TRUE(session_.NeedsImport(info));
    EXPECT_EQ(info.objectId, -1);
    ASSERT_EQ(session_.ImportFile(info, nullptr, 0, -1), S_OK);

    // The stored time is 10:00:00. The same time and 09:59:59 need no import, while 10:00:01 does.
    // The fields have fixed widths and run from year to second, so the order of the texts is the
    // order of the times.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"2021-05-01:10:00:00", false}, {L"2021-05-01:09:59:59", false}, {L"2021-05-01:10:00:01", true}};
    for (const auto& [writeTime, needed] : cases) {
        MediaInfo again = AudioInfo(path, L"A", writeTime);
        EXPECT_EQ(session_.NeedsImport(again), needed) << writeTime;
        // The id and class are filled in whether or not an import is needed.
        EXPECT_NE(again.objectId, -1);
        EXPECT_EQ(again.objectClass, L"object.item.audioItem");
    }
}

// The threads that open probes ahead end with each batch, at its clean-up, and a new
// batch starts them again.
TEST_F(ScanSessionImportTest, ProbeReadAheadEndsWhenTheQueueFallsIdle)
{
    // Linux lists one entry per thread of the process in this folder, so the number of entries is
    // the thread count.
    const auto threads = [] {
        const std::filesystem::directory_iterator tasks("/proc/self/task");
        return std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks));
    };
    std::filesystem::copy_file(LUMARO_SOURCE_DIR "/Suffixes.xml", launcher_.InstallFolder() + "Suffixes.xml");
    StartSession();
    // Taken after the idle passes of StartSession, so threads that live as long as the session
    // belong to the base. The second file then shows that the read-ahead starts again after it has
    // ended once.
    const auto idle = threads();
    for (const char* name : {"a.mp3", "b.mp3"}) {
        ASSERT_TRUE(MakeTaggedMp3(folder_.File(name), name, "Artist"));
        Handle(MediaPath(name), fctNew);
        EXPECT_GT(threads(), idle) << name;
        ASSERT_EQ(session_.RunPass(), Pass::Idle);
        EXPECT_EQ(threads(), idle) << name;
        EXPECT_NE(ObjectOfPath(*store_, MediaPath(name)), nullptr) << name;
    }
}

TEST_F(ScanSessionImportTest, StoreFailureInTheMiddleLeavesNothingAndTheNextImportWorks)
{
    StartSession();
    const std::string database = launcher_.DataFolder() + "MediaLibrary.db";
    // The title's value row is written after the folder chain and the object row.
    ASSERT_TRUE(ExecuteSql(database,
                           "create trigger FailOneInsert before insert on Value "
                           "when instr(new.Value, 'Poison') > 0 begin select raise(abort, 'test'); end"));
    // In SQLite, raise(abort) undoes just the statement that met the trigger. The folder and
    // object rows written before it vanish only if the store rolls back the whole import, which
    // the lookups and the row count below check.
    const EdgeSnapshot before = ReadEdgeSnapshot(database);
    const std::wstring deep = MediaPath("New/Deep");
    EXPECT_TRUE(FAILED(Import(AudioInfo(deep + L"/p.mp3", L"Poison", L"2020-01-01:00:00:00"))));
    EXPECT_EQ(ObjectOfPath(*store_, deep + L"/p.mp3"), nullptr);
    EXPECT_EQ(ObjectOfPath(*store_, deep), nullptr);
    EXPECT_EQ(ObjectOfPath(*store_, MediaPath("New")), nullptr);
    EXPECT_EQ(ReadEdgeSnapshot(database).rows, before.rows);

    // The trigger is still in place, but "Fine" does not contain "Poison". Both folders have to be
    // created anew, and the file must hang below the deeper one.
    ASSERT_EQ(Import(AudioInfo(deep + L"/q.mp3", L"Fine", L"2020-01-01:00:00:00")), S_OK);
    const auto object = ObjectOfPath(*store_, deep + L"/q.mp3");
    ASSERT_NE(object, nullptr);
    const auto folder = ObjectOfPath(*store_, deep);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(object->parentId.id, folder->objectId.id);
}

TEST_F(ScanSessionImportTest, MediaDataRecordOnlyForExistingObjectsWithIdentityAndFlags)
{
    const std::wstring identity = L"uuid:5a3e0c7d-1111-2222-3333-444455556666";
    StartSession(identity);
    SideCarValues both;
    both.hasAspect = true;
    both.hasDecodeType = true;
    both.aspectRatio = 1.777f;
    both.decodeType = 1;

    // New object: no record, even with flags.
    const std::wstring path = MediaPath("a.mp3");
    ASSERT_EQ(Import(AudioInfo(path, L"A", L"2020-01-01:00:00:00"), &both), S_OK);
    EXPECT_TRUE(MediaDataRecords().empty());
    // Existing object without flags, or without side-car values: none.
    ASSERT_EQ(Import(AudioInfo(path, L"A", L"2020-01-01:00:00:00"), nullptr), S_OK);
    // The temporary lives until the end of the full expression, so the pointer stays valid for the
    // whole import. Its flags are both false, which has to act like passing no values.
    ASSERT_EQ(Import(AudioInfo(path, L"A", L"2020-01-01:00:00:00"), std::make_unique<SideCarValues>().get()), S_OK);
    EXPECT_TRUE(MediaDataRecords().empty());

    {
        // With a decimal comma in force while the record is written, the ratio must still be
        // stored with a point. The block ends the locale before the results are read.
        DecimalCommaLocale comma;
        ASSERT_TRUE(comma.Active());
        ASSERT_EQ(Import(AudioInfo(path, L"A", L"2020-01-01:00:00:00"), &both), S_OK);
    }
    const std::int64_t id = ObjectOfPath(*store_, path)->objectId.id;
    // The media id is the identity without its "uuid:" prefix, a colon and the object's id.
    const std::wstring mediaId = L"5a3e0c7d-1111-2222-3333-444455556666:" + std::to_wstring(id);
    auto records = MediaDataRecords();
    ASSERT_EQ(records.size(), 1u);
    // Refers into records, so it must not be used once the loop below assigns a new list.
    const MediaObject& record = *records.front();
    EXPECT_EQ(record.GetElementValue(L"dc:title", L""), mediaId);
    EXPECT_EQ(record.GetElementValue(L"upnp:lmrmediaid", L""), mediaId);
    EXPECT_EQ(record.GetElementValue(L"upnp:lmrmediatype", L""), L"audio");
    EXPECT_EQ(record.GetElementValue(L"upnp:lmravidecode", L""), L"software");
    EXPECT_EQ(record.GetElementValue(L"upnp:lmraspectratio", L""), L"1.78");
    EXPECT_FALSE(record.GetElementValue(L"upnp:lmravidecode", L"timestamp").empty());
    EXPECT_EQ(record.parentId.id, store_->GetPredefinedContainerId(PredefinedMediaData));

    // Later imports replace what their flags name, in the same record.
    const std::pair<int, const wchar_t*> decodes[] = {{0, L"auto"}, {2, L"hardware"}, {5, L""}, {1, L"software"}};
    // A number outside the named ones, here 5, leaves an empty text. The aspect ratio stays 1.78
    // throughout because its flag is not set. The round with 1 comes last, so the aspect-only
    // import below finds "software" to keep.
    for (const auto& [decodeType, name] : decodes) {
        SideCarValues decodeOnly;
        decodeOnly.hasDecodeType = true;
        decodeOnly.decodeType = decodeType;
        ASSERT_EQ(Import(AudioInfo(path, L"A", L"2020-01-01:00:00:00"), &decodeOnly), S_OK);
        records = MediaDataRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records.front()->GetElementValue(L"upnp:lmravidecode", L""), name) << decodeType;
        EXPECT_EQ(records.front()->GetElementValue(L"upnp:lmraspectratio", L""), L"1.78");
    }
    SideCarValues aspectOnly;
    aspectOnly.hasAspect = true;
    aspectOnly.aspectRatio = 2.35f;
    ASSERT_EQ(Import(AudioInfo(path, L"A", L"2020-01-01:00:00:00"), &aspectOnly), S_OK);
    records = MediaDataRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front()->GetElementValue(L"upnp:lmraspectratio", L""), L"2.35");
    EXPECT_EQ(records.front()->GetElementValue(L"upnp:lmravidecode", L""), L"software");
}

TEST_F(ScanSessionImportTest, NoMediaDataRecordWithoutDeviceIdentity)
{
    StartSession();
    SideCarValues both;
    both.hasAspect = true;
    both.hasDecodeType = true;
    const std::wstring path = MediaPath("a.mp3");
    // The first import creates the object and the second finds it. With an identity the second
    // would write a record, so the empty list is due to the identity alone.
    ASSERT_EQ(Import(AudioInfo(path, L"A", L"2020-01-01:00:00:00"), &both), S_OK);
    ASSERT_EQ(Import(AudioInfo(path, L"A", L"2020-01-01:00:00:00"), &both), S_OK);
    EXPECT_TRUE(MediaDataRecords().empty());
}

TEST(MediaDataRecordTest, MediaIdAndTexts)
{
    // The prefix is removed where present, and a text without it is kept whole. 4294967296 is 2 to
    // the 32nd, so an id cut to 32 bits would show as 0. Ratios are rounded to two decimals, which
    // are written even when they are zeros.
    EXPECT_EQ(MakeMediaId(L"uuid:abc", 42), L"abc:42");
    EXPECT_EQ(MakeMediaId(L"abc", 4294967296LL), L"abc:4294967296");
    EXPECT_EQ(FormatAspectRatio(1.777f), L"1.78");
    EXPECT_EQ(FormatAspectRatio(1.0f), L"1.00");
}

} // namespace
