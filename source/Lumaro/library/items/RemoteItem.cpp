/*
 * Tells items of other servers from local ones and filters the addresses such items carry.
 * RemoteObjectAccess wraps another object reader and blanks album art and resource texts whose
 * address IsRemoteAddressUsable refuses, still returning the wrapped reader's result, so a refusal
 * looks like an empty value.
 */
#include "Lumaro/library/items/RemoteItem.h"

#include "idl/SearchResultItem.h"
#include "idl/UpnpServiceClient.h"
#include "platform/com/ComPtr.h"
#include "upnp/transport/RemoteAddressDecision.h"

namespace {

constexpr wchar_t kArtElement[] = L"upnp:albumArtURI";
constexpr wchar_t kResourceElement[] = L"res";
constexpr wchar_t kOpener[] = L"Picture of a server's item";

} // namespace

bool IsRemoteItem(ISearchResultItem* item)
{
    // Preset to local because IsLocal can succeed without writing its output, as ResultItemBase
    // does for an item without an origin.
    VARIANT_BOOL local = VARIANT_TRUE;
    return item != nullptr && SUCCEEDED(item->IsLocal(&local)) && local == VARIANT_FALSE;
}

bool IsRemoteOrigin(IUnknown* origin)
{
    ComPtr<IUpnpServiceClient> client;
    if (!origin || FAILED(origin->QueryInterface(IUpnpServiceClient::Iid, reinterpret_cast<void**>(client.GetAddressOf())))
        || !client)
        return false;
    // Both the preset and the test for success make a client that fails to answer count as local.
    BOOL onThisMachine = TRUE;
    return SUCCEEDED(client->IsOnThisMachine(&onThisMachine)) && onThisMachine == FALSE;
}

HRESULT RemoteObjectAccess::GetElementValue(std::wstring_view name, std::wstring* text)
{
    const HRESULT hr = object_.GetElementValue(name, text);
    if (SUCCEEDED(hr) && (name == kArtElement || name == kResourceElement) && !text->empty()
        && !IsRemoteAddressUsable(*text, kOpener))
        text->clear();
    return hr;
}

HRESULT RemoteObjectAccess::GetElementText(std::wstring_view name, size_t index, std::wstring_view attribute,
                                           std::wstring* text)
{
    HRESULT hr = object_.GetElementText(name, index, attribute, text);
    if (FAILED(hr) || (name != kArtElement && name != kResourceElement))
        return hr;
    // An attribute goes with its element's address, whose refusal was logged when read.
    std::wstring address;
    // An attribute holds no address itself, so the element's text at the same index is read and
    // decides for it.
    if (!attribute.empty() && FAILED(hr = object_.GetElementText(name, index, L"", &address)))
        return hr;
    const std::wstring& checked = attribute.empty() ? *text : address;
    if (!checked.empty() && !IsRemoteAddressUsable(checked, attribute.empty() ? kOpener : nullptr))
        text->clear();
    return hr;
}
