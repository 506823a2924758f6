// Media ids over a table of objects, read from the object with its origin and through
// a result item made over the same object, and the split of a media id.
#include "Lumaro/library/items/MediaId.h"
#include "Lumaro/library/items/BrowseItem.h"
#include "idl/MediaServerEntry.h"
#include "medialib/store/ImportTestHelpers.h"
#include "platform/com/ComObject.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Serves the media id code a UDN and nothing else: the other getters answer E_NOTIMPL, so an id
// that came to depend on a friendly name or a model would show up as a failing case.
class FakeServer final : public ComObject<IMediaServerEntry> {
public:
    explicit FakeServer(std::wstring udn) : udn_(std::move(udn)) {}

    HRESULT IsOnThisMachine(BOOL*) override { return E_NOTIMPL; }
    HRESULT IsOwnServerModel(BOOL*) override { return E_NOTIMPL; }
    // The caller owns the returned string. An empty UDN goes out as a null BSTR with S_OK, since a
    // null BSTR stands for the empty string.
    HRESULT GetUdn(BSTR* udn) override
    {
        *udn = udn_.empty() ? nullptr : SysAllocString(udn_.c_str());
        return S_OK;
    }
    HRESULT GetFriendlyName(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetManufacturer(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetModelName(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetModelNumber(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetService(UpnpServiceIndex, BOOL, IUpnpServiceClient**) override { return E_NOTIMPL; }
    HRESULT Disconnect() override { return S_OK; }

private:
    std::wstring udn_;
};

// A service client of a server with that UDN; with no UDN, one whose server has gone.
class FakeOrigin final : public ComObject<IUpnpServiceClient> {
public:
    // With nullopt server_ stays null, and GetServer then answers E_FAIL with a null server.
    explicit FakeOrigin(std::optional<std::wstring> udn)
    {
        if (udn)
            server_ = MakeComObject<FakeServer>(*udn);
    }

    // The temporary ComPtr adds a reference and Detach passes that one to the caller, so server_
    // keeps its own and the call can be repeated.
    HRESULT GetServer(IMediaServerEntry** server) override
    {
        *server = ComPtr<IMediaServerEntry>(server_).Detach();
        return *server ? S_OK : E_FAIL;
    }
    HRESULT DetachServer() override { return S_OK; }
    HRESULT IsOnThisMachine(BOOL* onThisMachine) override
    {
        *onThisMachine = FALSE;
        return S_OK;
    }

private:
    ComPtr<IMediaServerEntry> server_;
};

// One object with its origin, and what both ways of asking for its media id must give.
struct MediaIdCase {
    const wchar_t* what;
    const wchar_t* className;
    const wchar_t* id; // null: none
    const wchar_t* refId; // null: none
    const wchar_t* toc; // null: no "upnp:toc" element
    // null: no origin; "-": an origin whose server has gone.
    const wchar_t* udn;
    // Checked apart from mediaId, because S_OK does not mean that an id was written: a CD track
    // succeeds and leaves the output alone.
    HRESULT result;
    const wchar_t* mediaId; // what the output holds afterwards; it starts as "before"
};

// Disk classes are settled before any device is looked at: a CD container gives its table of
// contents even with device d1, and a DVD container without one gives an empty string. Otherwise
// the id is device:object, where refId replaces the object's own id: d1 with id 12 gives "d1:12",
// and with refId 7 the part after the colon is 7. Without a device the bare own id is used and
// refId is ignored, so the same object gives "12".
const MediaIdCase kCases[] = {
    {L"CD container", L"object.container.cd", L"4", nullptr, L"3+150+20000+40000+60000", L"d1", S_OK,
     L"3+150+20000+40000+60000"},
    {L"DVD container without a table", L"object.container.dvd", L"4", nullptr, nullptr, L"d1", S_OK, L""},
    {L"CD track", L"object.item.cdtrack", L"5", nullptr, nullptr, L"d1", S_OK, L"before"},
    {L"unknown drive", L"object.item.unknowndrive", L"6", nullptr, nullptr, nullptr, S_OK, L"before"},
    {L"device and refID", L"object.item.audioItem.musicTrack", L"12", L"7", nullptr,
     L"0a1b2c3d-4e5f-00112233445566778899", S_OK, L"0a1b2c3d-4e5f-00112233445566778899:7"},
    {L"device without refID", L"object.item.audioItem.musicTrack", L"12", nullptr, nullptr, L"d1", S_OK, L"d1:12"},
    {L"no device, with refID", L"object.item.audioItem.musicTrack", L"12", L"7", nullptr, nullptr, S_OK, L"12"},
    {L"server gone", L"object.item.audioItem.musicTrack", L"12", L"7", nullptr, L"-", S_OK, L"12"},
    {L"a class that only starts like a disk", L"object.item.diskx", L"8", nullptr, nullptr, L"d1", S_OK, L"d1:8"},
    {L"no id", L"object.item.audioItem.musicTrack", nullptr, L"7", nullptr, L"d1", E_FAIL, L"before"},
};

// Builds a new object on each call, because BrowseItem::Create takes ownership of the one it is
// given and the direct call needs its own.
std::unique_ptr<MediaObject> MakeCaseObject(const MediaIdCase& c)
{
    std::vector<std::unique_ptr<MediaElement>> elements;
    if (c.toc)
        elements.push_back(import_test::MakeElement(L"upnp:toc", c.toc));
    std::unique_ptr<MediaObject> object = import_test::MakeObject(false, c.className, std::move(elements));
    // A null id leaves the field unset, which is what the "no id" row relies on for E_FAIL.
    if (c.id)
        object->objectId.SetText(c.id);
    if (c.refId)
        object->refId.SetText(c.refId);
    return object;
}

ComPtr<IUpnpServiceClient> MakeCaseOrigin(const MediaIdCase& c)
{
    if (!c.udn)
        return nullptr;
    return MakeComObject<FakeOrigin>(std::wstring(c.udn) == L"-" ? std::nullopt : std::optional<std::wstring>(c.udn));
}

}

// Runs each row twice, on the bare object and on an item over an equal object, so the two entry
// points cannot drift apart. The output starts as "before" to tell an untouched string from one
// set to empty.
TEST(MediaIdTest, ObjectsAndTheirItemsGiveTheTableMediaIds)
{
    for (const MediaIdCase& c : kCases) {
        ComPtr<IUpnpServiceClient> origin = MakeCaseOrigin(c);
        std::wstring fromObject = L"before";
        // The temporary object lives until the end of this full expression, so the reference stays
        // valid for the whole call.
        EXPECT_EQ(c.result, GetMediaIdForObject(*MakeCaseObject(c), origin.Get(), &fromObject)) << c.what;
        EXPECT_EQ(c.mediaId, fromObject) << c.what;

        ComPtr<ISearchResultItem> item;
        ASSERT_EQ(S_OK, BrowseItem::Create(nullptr, origin.Get(), MakeCaseObject(c), item.GetAddressOf()));
        std::wstring fromItem = L"before";
        EXPECT_EQ(c.result, GetMediaIdForItem(item.Get(), &fromItem)) << c.what;
        EXPECT_EQ(c.mediaId, fromItem) << c.what;
    }
    std::wstring untouched = L"before";
    EXPECT_EQ(E_INVALIDARG, GetMediaIdForItem(nullptr, &untouched));
    EXPECT_EQ(L"before", untouched);
}

// Only the first colon separates: "dev:a:b" gives "dev" and "a:b", so an object id may hold colons
// itself. ":5" still counts as split, with an empty device, while "12" has no colon and returns
// false with both outputs empty.
TEST(MediaIdTest, SplitsAtTheFirstColon)
{
    struct Case {
        const wchar_t* mediaId;
        bool split;
        const wchar_t* deviceId;
        const wchar_t* objectId;
    };
    for (const Case& c : {Case{L"dev:12", true, L"dev", L"12"}, Case{L":5", true, L"", L"5"},
                          Case{L"dev:a:b", true, L"dev", L"a:b"}, Case{L"12", false, L"", L""}}) {
        std::wstring device, object;
        EXPECT_EQ(SplitMediaId(c.mediaId, &device, &object), c.split) << c.mediaId;
        EXPECT_EQ(device, c.deviceId);
        EXPECT_EQ(object, c.objectId);
    }
}
