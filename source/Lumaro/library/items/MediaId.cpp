/*
 * Builds the text that names a piece of media and splits it again. GetMediaIdForItem only unwraps
 * an item into its object and origin; GetMediaIdForObject makes the decision from the object's
 * class, then its id, then the origin's device id.
 */
#include "Lumaro/library/items/MediaId.h"

#include "idl/ItemSource.h"
#include "idl/MediaServerEntry.h"

#include <array>
#include <string_view>

namespace {
constexpr std::array<std::wstring_view, 2> kDiscContainerClasses = {L"object.container.cd", L"object.container.dvd"};
constexpr std::array<std::wstring_view, 5> kClassesWithoutMediaId = {L"object.item.cdtrack", L"object.item.dvdchapter",
                                                                     L"object.item.vcd", L"object.item.disk",
                                                                     L"object.item.unknowndrive"};

template <std::size_t N>
bool IsOneOf(std::wstring_view text, const std::array<std::wstring_view, N>& set)
{
    for (std::wstring_view entry : set) {
        if (text == entry)
            return true;
    }
    return false;
}
}

// Each failure on the way gives an empty string, which GetMediaIdForObject takes as "no device"
// and answers with the bare id.
std::wstring GetOriginDeviceId(IUpnpServiceClient* origin)
{
    ComPtr<IMediaServerEntry> server;
    Bstr udn;
    if (!origin || FAILED(origin->GetServer(server.GetAddressOf())) || !server)
        return {};
    if (FAILED(server->GetUdn(&udn)))
        return {};
    return std::wstring(udn.view());
}

HRESULT GetMediaIdForObject(const MediaObject& object, IUpnpServiceClient* origin, std::wstring* mediaId)
{
    if (!mediaId)
        return E_POINTER;
    try {
        const std::wstring& upnpClass = object.upnpClass.GetText();
        // Tested before the id, so a disc container without an id still succeeds. Both class lists
        // match whole names only; a subclass takes the general path below.
        if (IsOneOf(upnpClass, kDiscContainerClasses)) {
            *mediaId = object.GetElementValue(L"upnp:toc", L"");
            return S_OK;
        }
        if (IsOneOf(upnpClass, kClassesWithoutMediaId))
            return S_OK;
        const std::wstring& id = object.objectId.GetText();
        if (id.empty())
            return E_FAIL;
        const std::wstring deviceId = GetOriginDeviceId(origin);
        if (deviceId.empty()) {
            *mediaId = id;
            return S_OK;
        }
        // A reference shares the media id of what it refers to: device "D1", id "7" and reference
        // id "3" give "D1:3"; without the reference id it is "D1:7".
        const std::wstring& refId = object.refId.GetText();
        *mediaId = deviceId + L":" + (refId.empty() ? id : refId);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT GetMediaIdForItem(ISearchResultItem* item, std::wstring* mediaId)
{
    if (!item)
        return E_INVALIDARG;
    if (!mediaId)
        return E_POINTER;
    ComPtr<IItemSource> source;
    HRESULT hr = item->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    // Borrowed from the item and never freed here, while origin holds its own reference.
    MediaObject* object = nullptr;
    ComPtr<IUpnpServiceClient> origin;
    hr = source->GetObject(&object, origin.GetAddressOf());
    if (FAILED(hr))
        return hr;
    return object ? GetMediaIdForObject(*object, origin.Get(), mediaId) : E_FAIL;
}

bool SplitMediaId(std::wstring_view mediaId, std::wstring* deviceId, std::wstring* objectId)
{
    // Later colons stay in the object id: "D1:a:b" gives "D1" and "a:b". Without a colon neither
    // output is written.
    const std::size_t colon = mediaId.find(L':');
    if (colon == std::wstring_view::npos)
        return false;
    *deviceId = mediaId.substr(0, colon);
    *objectId = mediaId.substr(colon + 1);
    return true;
}
