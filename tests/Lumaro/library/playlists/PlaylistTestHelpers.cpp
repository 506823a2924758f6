/*
 * Runs the application object against the fixture library and turns asynchronous work into plain
 * calls for the playlist tests. Calls on the application's objects go through Run, and waits go
 * through RunUntil, which polls until a sink or the manager has an answer. Result items come from
 * a metadata browse whose first object is caught by a sink and wrapped as a BrowseItem. Other
 * helpers read playlists, quick-access lists and stored records into plain texts that tests can
 * compare.
 */
#include "PlaylistTestHelpers.h"

#include "Lumaro/library/items/BrowseItem.h"
#include "Lumaro/library/playlists/OwnLibraryRecords.h"
#include "Lumaro/library/playlists/QanRecords.h"
#include "LumaroDMS/DmsTestHelpers.h"
#include "idl/ContentDirectoryClient.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"
#include "support/ServerUdns.h"
#include "upnp/ServerIdentity.h"
#include "upnp/services/ContentLibraryHelpers.h"
#include "upnp/soap/ContentDirectorySinkDefaults.h"
#include "upnp/soap/RecordingSinkHelpers.h"

#include <gtest/gtest.h>

namespace playlist_test {
namespace {

// Keeps the first object a Browse delivers.
class ObjectCatcher final : public ComObject<ContentDirectorySinkDefaults> {
public:
    // Only the first object is taken over; a later one stays in the caller's pointer. The waiting
    // loop in ItemById reads the slot under the same lock.
    HRESULT OnResultObject(IUnknown*, std::unique_ptr<MediaObject>&& object) override
    {
        std::lock_guard hold(lock);
        if (!caught)
            caught = std::move(object);
        return S_OK;
    }
    HRESULT OnError(IUnknown*, HRESULT) override
    {
        // Ends the wait in ItemById when no object will come. The flag is atomic because it is set
        // without the lock.
        failed = true;
        return S_OK;
    }
    std::mutex lock;
    std::unique_ptr<MediaObject> caught;
    std::atomic<bool> failed{false};
};

std::string DataFolderOfLibrary()
{
    return WideToUtf8(services_test::ContentLibrary::Get().DataFolder());
}

}

// Uses the fixture library's own data folder, so the ids that ContentLibrary hands out name the
// objects this host's server serves.
LibraryHost::LibraryHost(const app_test::AppTestHost::PlayerFactory& makePlayer)
        : AppTestHost(DataFolderOfLibrary(), AppObject::Seams{}, makePlayer)
{}

ComPtr<ISearchResultItem> LibraryHost::Item(const std::wstring& title)
{
    // A negative id means that the library has no such title; no browse is sent then.
    const std::int64_t id = services_test::ContentLibrary::Get().Id(title);
    return id < 0 ? nullptr : ItemById(std::to_wstring(id));
}

ComPtr<ISearchResultItem> LibraryHost::ItemById(const std::wstring& id, const std::wstring& udn)
{
    ComPtr<ISearchResultItem> item;
    Run([&] {
        ComPtr<IMediaServerEntry> local;
        ComPtr<IUpnpServiceClient> origin;
        ComPtr<IContentDirectoryClient> client;
        // Each step needs the one before: the server entry, its content directory service, then
        // that service's client interface. The first failure leaves item null, which is how the
        // caller learns of it.
        if (FAILED(Object()->Manager()->FindServerByUdn(udn.c_str(), local.GetAddressOf()))
            || FAILED(local->GetService(usiContentDirectory, TRUE, origin.GetAddressOf())) || !origin
            || FAILED(
                origin->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(client.GetAddressOf()))))
            return;
        const ComPtr<ObjectCatcher> catcher = MakeComObject<ObjectCatcher>();
        // A metadata browse asks for the object itself; a browse for children would deliver what
        // lies inside it.
        if (FAILED(client->Browse(id, ubfBrowseMetadata, {}, {}, 0, 0, catcher.Get(), nullptr)))
            return;
        RunUntil([&] {
            std::lock_guard hold(catcher->lock);
            return catcher->caught != nullptr || catcher->failed;
        });
        std::unique_ptr<MediaObject> object;
        {
            // The object is taken out under the lock, and the item is built from it after the lock
            // is released. After an error there is no object and item stays null.
            std::lock_guard hold(catcher->lock);
            object = std::move(catcher->caught);
        }
        if (object)
            BrowseItem::Create(Object(), origin.Get(), std::move(object), item.GetAddressOf());
    });
    return item;
}

std::wstring LibraryHost::LocalUdn()
{
    std::wstring udn;
    // The manager may still be setting up.
    Run([&] {
        // Looks the server up afresh on each poll until it also gives a UDN that isn't empty. The
        // result is empty when that never happens before the wait ends.
        RunUntil([&] {
            ComPtr<IMediaServerEntry> local;
            Bstr text;
            if (SUCCEEDED(Object()->Manager()->FindServerByUdn(L"", local.GetAddressOf()))
                && SUCCEEDED(local->GetUdn(&text)))
                udn = text.view();
            return !udn.empty();
        });
    });
    return udn;
}

void LibraryHost::Settle()
{
    // Object "0" is the root container of a content directory, so this browse needs no knowledge
    // of the library's contents.
    EXPECT_TRUE(ItemById(L"0"));
}

void LibraryHost::AddQanRecord(const std::wstring& mediaId, const wchar_t* number)
{
    const ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    Run([&] {
        EXPECT_EQ(
            CreateInOwnLibrary(*Object()->Manager(), PredefinedQans, QanRecords::Make(mediaId, number), sink.Get()),
            S_OK);
        // Waits for the sink to report an outcome, so callers need no wait of their own. The sink
        // is new for this call and can't hold an earlier outcome.
        EXPECT_TRUE(RunUntil([&] { return sink->Outcomes() > 0; }));
    });
}

void StartHostWithOwnUdn(std::unique_ptr<LibraryHost>& host, std::wstring& udn,
                         const app_test::AppTestHost::PlayerFactory& makePlayer)
{
    // The setting has to be in place before the host is made, since the host's server takes its
    // UDN from there. ASSERT_TRUE needs a function returning void, which is why the host and the
    // UDN come back through parameters.
    ASSERT_TRUE(dms_test::SetMachineString(ServerUdnSetting, test_support::OwnUdn));
    host = std::make_unique<LibraryHost>(makePlayer);
    ASSERT_EQ(host->CreateResult(), S_OK);
    udn = host->LocalUdn();
    ASSERT_EQ(udn, test_support::OwnUdn);
}

void LibraryTest::SetUp()
{
    REQUIRE_PRIVATE_NETWORK();
    StartHost();
}

void LibraryTest::TearDown()
{
    // Lets edits that a test sent without awaiting them finish while the host still runs. SetUp
    // may have stopped before there was a host, hence the check. The members then go in reverse
    // order: the host before the folders it works in.
    if (host && host->CreateResult() == S_OK)
        host->Settle();
}

void LibraryTest::StartHost()
{
    StartHostWithOwnUdn(host, udn);
}

std::wstring LibraryTest::Id(const wchar_t* title)
{
    return std::to_wstring(services_test::ContentLibrary::Get().Id(title));
}

std::vector<std::wstring> LibraryTest::TitlesOnUi(const ComPtr<ILumaroPlaylist>& playlist)
{
    std::vector<std::wstring> titles;
    host->Run([&] { titles = Titles(playlist.Get()); });
    return titles;
}

std::vector<std::wstring> RecordingItemData::Calls()
{
    std::lock_guard hold(lock_);
    // Returns a copy made under the lock, so the caller can compare it while further calls are
    // being recorded.
    return calls_;
}

HRESULT RecordingItemData::Record(const wchar_t* name, LONG index)
{
    std::lock_guard hold(lock_);
    calls_.push_back(std::wstring(name) + L" " + std::to_wstring(index));
    return S_OK;
}

std::vector<StoredRecord> StoredRecords(PredefinedContainerNumber container)
{
    const services_test::Listing listing =
        services_test::BrowseChildren(std::to_wstring(services_test::ContentLibrary::Get().Predefined(container)));
    EXPECT_EQ(listing.hr, S_OK);
    std::vector<StoredRecord> records;
    for (const auto& object : listing.objects) {
        // One field serves both kinds of record: a playlist gives its entry text, and a number
        // record, which has none, falls through to its media id. An empty playlist with neither
        // value ends up with empty data.
        std::wstring data(object->GetElementValue(L"upnp:lmrplaylistdata", L""));
        if (data.empty())
            data = object->GetElementValue(L"upnp:lmrmediaid", L"");
        records.push_back({object->objectId.GetText(), std::wstring(object->upnpClass.GetText()),
                           std::wstring(object->GetElementValue(L"dc:title", L"")), data});
    }
    return records;
}

std::vector<std::wstring> QanRows(ILumaroQANList* list, bool withDeviceId)
{
    std::vector<std::wstring> rows;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<ISearchResultItem> item;
        EXPECT_EQ(list->get_Item(i, item.GetAddressOf()), S_OK);
        Bstr number;
        EXPECT_EQ(item->GetPropertyStringValue(Bstr(L"upnp:lmrqan").Get(), &number), S_OK);
        // A row reads "7 Bells", or "7 Bells" followed by the device id when that is asked for.
        std::wstring row = std::wstring(number.view()) + L" " + Text(&IBrowseItem::GetTitle, item.Get());
        if (withDeviceId)
            row += L" " + Text(&IBrowseItem::GetDeviceId, item.Get());
        rows.push_back(row);
    }
    return rows;
}

// Getters of IBrowseItem can be passed too, because a pointer to a base class member converts to
// one of the derived class. A null item or a failed getter gives "(failed)", which can't be
// mistaken for an empty text.
std::wstring Text(HRESULT (ISearchResultItem::*getter)(BSTR*), ISearchResultItem* item)
{
    Bstr text;
    if (!item || FAILED((item->*getter)(&text)))
        return L"(failed)";
    return std::wstring(text.view());
}

std::vector<std::wstring> Titles(ILumaroPlaylist* playlist)
{
    std::vector<std::wstring> titles;
    LONG count = 0;
    // Results aren't checked, so this can be polled while a playlist is still loading: a failed
    // count leaves 0 and gives no titles, and an item that can't be had shows as "(failed)".
    playlist->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<ISearchResultItem> item;
        playlist->get_Item(i, item.GetAddressOf());
        titles.push_back(Text(&IBrowseItem::GetTitle, item.Get()));
    }
    return titles;
}

}
