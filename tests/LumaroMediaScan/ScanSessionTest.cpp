/*
 * Runs a ScanSession one pass at a time and reads its counters to pin down when end-of-batch work
 * happens. A pass handles one queue entry, reports Idle when it has none to take, or reports End
 * once the launcher's session has been replaced. The first idle pass after a batch does the
 * clean-up and, unless imports are paused, the folder art; further idle passes repeat neither. The
 * last test starts several sessions in turn to see which device identity each picks up.
 */
#include <gtest/gtest.h>

#include "LumaroMediaScan/ScanModule.h"
#include "LumaroMediaScan/ScanSession.h"
#include "common/Settings.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"
#include "support/ScannerLauncher.h"

#include <string>

namespace {

using test_support::ScannerLauncher;

// Has to return void for the ASSERT macros, which leave it at the first failed step. The byte
// count includes the terminator that REG_SZ data carries.
void SetText(HKEY root, const wchar_t* name, const std::wstring& text)
{
    RegistryKey key;
    ASSERT_EQ(RegCreateKeyExW(root, Settings::ProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// The session runs in this process, pass by pass; the launcher only lends its folders
// and its queue.
class ScanSessionTest : public ::testing::Test {
protected:
    // The launcher needs its new session before the scanner can start with that number. No pass
    // runs here, so a test can still queue entries ahead of the first one.
    void StartSession()
    {
        launcher_.NewSession();
        session_.Start(launcher_.Session());
        session_.RegisterLibrary();
    }

    void AddDeletes(int count)
    {
        // Numbering restarts at /m/0 with each call. Paths that the library does not hold are
        // handled without changing it.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(launcher_.Queue()->Add(L"/m/" + std::to_wstring(i), L"", fctDelete, FileQueueRequest), S_OK);
    }

    ScannerLauncher launcher_{LUMARO_MEDIASCAN_PROGRAM};
    ScanModule module_;
    ScanSession session_{module_};
};

TEST_F(ScanSessionTest, CleanUpAndFolderArtRunOncePerBatch)
{
    using Pass = ScanSession::PassResult;
    StartSession();
    EXPECT_EQ(session_.RunPass(), Pass::Idle);
    // The first idle pass counts as the end of a batch even though nothing was queued; the second
    // finds nothing left to do.
    EXPECT_EQ(session_.CleanUpCount(), 1);
    EXPECT_EQ(session_.FolderArtCount(), 1);
    EXPECT_EQ(session_.RunPass(), Pass::Idle);
    EXPECT_EQ(session_.CleanUpCount(), 1);

    AddDeletes(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(session_.RunPass(), Pass::Handled);
    // Three entries take three passes, and none of them cleans up. The first idle pass raises both
    // counters to 2, and the one after it leaves them there.
    EXPECT_EQ(session_.CleanUpCount(), 1);
    EXPECT_EQ(session_.RunPass(), Pass::Idle);
    EXPECT_EQ(session_.RunPass(), Pass::Idle);
    EXPECT_EQ(session_.CleanUpCount(), 2);
    EXPECT_EQ(session_.FolderArtCount(), 2);

    // A paused pass cleans up after a batch but builds no folder art.
    AddDeletes(2);
    // One of the two entries is handled before the pause, and the other stays queued. The paused
    // pass reports Idle, making the third clean-up; after the pause the remaining entry forms a
    // batch of its own, with the fourth clean-up and the third folder art.
    EXPECT_EQ(session_.RunPass(), Pass::Handled);
    ASSERT_EQ(launcher_.Queue()->SetImportPaused(TRUE), S_OK);
    EXPECT_EQ(session_.RunPass(), Pass::Idle);
    EXPECT_EQ(session_.CleanUpCount(), 3);
    EXPECT_EQ(session_.FolderArtCount(), 2);
    ASSERT_EQ(launcher_.Queue()->SetImportPaused(FALSE), S_OK);
    EXPECT_EQ(session_.RunPass(), Pass::Handled);
    EXPECT_EQ(session_.RunPass(), Pass::Idle);
    EXPECT_EQ(session_.CleanUpCount(), 4);
    EXPECT_EQ(session_.FolderArtCount(), 3);

    launcher_.ReplaceSession();
    EXPECT_EQ(session_.RunPass(), Pass::End);
}

// Folder art left marked by an earlier session waits until the queued files are done.
TEST_F(ScanSessionTest, FolderArtWaitsForTheQueuedFiles)
{
    using Pass = ScanSession::PassResult;
    StartSession();
    // Queued before the first pass, so the folder art due at the start has to wait behind both
    // entries.
    AddDeletes(2);
    EXPECT_EQ(session_.RunPass(), Pass::Handled);
    EXPECT_EQ(session_.RunPass(), Pass::Handled);
    EXPECT_EQ(session_.FolderArtCount(), 0);
    EXPECT_EQ(session_.RunPass(), Pass::Idle);
    EXPECT_EQ(session_.FolderArtCount(), 1);
    launcher_.ReplaceSession();
    EXPECT_EQ(session_.RunPass(), Pass::End);
}

// A batch that wrote nothing (a start over an unchanged library) leaves the store's
// clean-up out; one that changed the library runs it.
TEST_F(ScanSessionTest, StoreCleanUpRunsOnlyAfterTheLibraryChanged)
{
    using Pass = ScanSession::PassResult;
    StartSession();
    EXPECT_EQ(session_.RunPass(), Pass::Idle);
    EXPECT_EQ(session_.StoreCleanUpCount(), 1);

    AddDeletes(2);
    EXPECT_EQ(session_.RunPass(), Pass::Handled);
    EXPECT_EQ(session_.RunPass(), Pass::Handled);
    EXPECT_EQ(session_.RunPass(), Pass::Idle);
    // The session's own clean-up ran again, but the store's did not, as the deletes named unknown
    // paths.
    EXPECT_EQ(session_.CleanUpCount(), 2);
    EXPECT_EQ(session_.StoreCleanUpCount(), 1);

    // A batch whose work wrote the library through the scanner's store.
    MediaStore* store = FindThreadMediaStore(ScanSession::kStoreIndex);
    ASSERT_NE(store, nullptr);
    std::int64_t id = -1;
    // Writes through the store the session uses on this thread. The delete queued next gives the
    // session a batch to finish, since an idle pass after a finished batch would do nothing.
    ASSERT_EQ(store->GetOrCreateFolderObject(L"/m/0", FALSE, &id), S_OK);
    AddDeletes(1);
    EXPECT_EQ(session_.RunPass(), Pass::Handled);
    EXPECT_EQ(session_.RunPass(), Pass::Idle);
    EXPECT_EQ(session_.CleanUpCount(), 3);
    EXPECT_EQ(session_.StoreCleanUpCount(), 2);
    EXPECT_EQ(session_.RunPass(), Pass::Idle);
    EXPECT_EQ(session_.StoreCleanUpCount(), 2);
}

TEST_F(ScanSessionTest, DeviceIdentityComesFromTheMachineOnly)
{
    SetText(HKEY_CURRENT_USER, L"UPnPUDN", L"user-value");
    StartSession();
    EXPECT_EQ(session_.DeviceIdentity(), L"");

    // The identity is read at Start, so a session started after the machine value was written is
    // needed to see it. A text without a "uuid:" prefix comes back unchanged.
    const std::wstring identity = L"01234567-89ab-cdef0123456789abcdef0123";
    SetText(HKEY_LOCAL_MACHINE, L"UPnPUDN", identity);
    ScanSession second(module_);
    second.Start(launcher_.Session());
    EXPECT_EQ(second.DeviceIdentity(), identity);

    // A value of 81 characters counts as no identity at all, not as a shortened one.
    SetText(HKEY_LOCAL_MACHINE, L"UPnPUDN", std::wstring(81, L'a'));
    ScanSession third(module_);
    third.Start(launcher_.Session());
    EXPECT_EQ(third.DeviceIdentity(), L"");
}

} // namespace
