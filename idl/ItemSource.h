#pragma once
// The link between a result item and the code that reads or refreshes its media object
// (the player's metadata filler, the media-id helper, the library collections). Every
// result and playlist item answers it through QueryInterface.
#include "idl/UpnpServiceClient.h"

class MediaObject;

struct IItemSource : IUnknown {
    static constexpr GUID Iid = MakeGuid("80EA7915-F251-49F0-A0E6-1A3AFFF04A82");

    // The item's media object (borrowed: it stays the item's; null while it has none)
    // and, when origin is not null, the service client of the item's server with a
    // reference (null when the item has none). E_POINTER for a null object pointer.
    virtual HRESULT GetObject(MediaObject** object, IUpnpServiceClient** origin) = 0;
    // Tells the item's metadata-change sinks that the object changed; callable from any
    // thread. The sinks run on the UI thread, in advise order.
    virtual HRESULT NotifyChanged() = 0;
};
