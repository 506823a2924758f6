#pragma once
// What the playlist and quick-access suites share: the application object on the
// content services' fixture library (the in-process server serves it), result items of
// that library's objects, a list sink that records what a collection tells it, and the
// library's records read back on the test thread.
#include "Lumaro/library/AppTestHost.h"
#include "idl/ListDataSource.h"
#include "medialib/store/PredefinedContainers.h"
#include "platform/com/ComObject.h"
#include "platform/fs/IsolatedFolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace playlist_test {

class LibraryHost : public app_test::AppTestHost {
public:
    explicit LibraryHost(const app_test::AppTestHost::PlayerFactory& makePlayer = {});
    // The library object with that title as a result item of the in-process server,
    // made on the UI thread; null when it can't be had.
    ComPtr<ISearchResultItem> Item(const std::wstring& title);
    // The object with that id on the server of that unique device name ("" for the
    // in-process server).
    ComPtr<ISearchResultItem> ItemById(const std::wstring& id, const std::wstring& udn = L"");
    // The in-process server's unique device name, once the manager is ready.
    std::wstring LocalUdn();
    // Returns once the in-process server has run every action sent before (it runs them
    // in order): a browse round trip. Edits whose outcome nobody awaits are then done.
    void Settle();
    // A number record in the own library, made as another program would.
    void AddQanRecord(const std::wstring& mediaId, const wchar_t* number);
};

// Writes test_support::OwnUdn as the machine's server UDN, starts the host and checks
// that its in-process server answers with that UDN.
void StartHostWithOwnUdn(std::unique_ptr<LibraryHost>& host, std::wstring& udn,
                         const app_test::AppTestHost::PlayerFactory& makePlayer = {});

// The suites' fixture: machine and user hives of its own, the host, started by SetUp
// (or by StartHost, for a fixture that sets up more first), and its in-process
// server's unique device name.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void StartHost();
    static std::wstring Id(const wchar_t* title);
    // A playlist's item titles, read on the UI thread.
    std::vector<std::wstring> TitlesOnUi(const ComPtr<ILumaroPlaylist>& playlist);

    folder_test::IsolatedFolders folders;
    std::unique_ptr<LibraryHost> host;
    std::wstring udn;
};

// Records each call as "removed 2", "inserted 0", "changed 1", "up 3", "down 0".
class RecordingItemData final : public ComObject<IItemData> {
public:
    HRESULT ItemRemoved(LONG index) override { return Record(L"removed", index); }
    HRESULT ItemInserted(LONG index) override { return Record(L"inserted", index); }
    HRESULT ItemChanged(LONG index) override { return Record(L"changed", index); }
    HRESULT ItemMovedUp(LONG index) override { return Record(L"up", index); }
    HRESULT ItemMovedDown(LONG index) override { return Record(L"down", index); }
    std::vector<std::wstring> Calls();

private:
    HRESULT Record(const wchar_t* name, LONG index);
    std::mutex lock_;
    std::vector<std::wstring> calls_;
};

// One object of a predefined container as the library holds it.
struct StoredRecord {
    std::wstring id;
    std::wstring objectClass;
    std::wstring title;
    // The "upnp:lmrplaylistdata" or "upnp:lmrmediaid" value.
    std::wstring data;
};
std::vector<StoredRecord> StoredRecords(PredefinedContainerNumber container);

// Each item of a quick-access list as "number title" (and " device id" when asked),
// read on the calling (UI) thread.
std::vector<std::wstring> QanRows(ILumaroQANList* list, bool withDeviceId = false);

// Text of a BSTR-returning item getter.
std::wstring Text(HRESULT (ISearchResultItem::*getter)(BSTR*), ISearchResultItem* item);
// The titles of a playlist's items, in order.
std::vector<std::wstring> Titles(ILumaroPlaylist* playlist);

}
