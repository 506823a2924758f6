#pragma once
// Items that came from another media server, whose addresses are a stranger's texts:
// upnp/transport/RemoteAddressDecision.h says which of them may be opened, and these
// helpers apply it where the library hands an item's addresses on.
#include "medialib/didl/BrowseAccess.h"
#include "platform/com/Unknown.h"

struct ISearchResultItem;

// True when the item's server answers that it is not this machine's library. An item
// with no server (a path the user gave) or that cannot answer counts as local.
bool IsRemoteItem(ISearchResultItem* item);
// The same for the origin a request gives with each entry (a server's client, or none).
bool IsRemoteOrigin(IUnknown* origin);

// The object as the picture choice reads it, for an object of another server: its album
// art and the texts and attributes of each resource read as empty unless the address
// may be used, so that only the art folder's own pictures stand in for refused ones.
class RemoteObjectAccess final : public IBrowseObjectAccess {
public:
    explicit RemoteObjectAccess(IBrowseObjectAccess& object) : object_(object) {}
    HRESULT GetClass(std::wstring* text) override { return object_.GetClass(text); }
    HRESULT GetTitle(std::wstring* text) override { return object_.GetTitle(text); }
    HRESULT GetElementValue(std::wstring_view name, std::wstring* text) override;
    HRESULT GetElementCount(std::wstring_view name, size_t* count) override
    {
        return object_.GetElementCount(name, count);
    }
    HRESULT GetElementText(std::wstring_view name, size_t index, std::wstring_view attribute,
                           std::wstring* text) override;

private:
    IBrowseObjectAccess& object_;
};
