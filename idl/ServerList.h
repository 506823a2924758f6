#pragma once
// The live list of media servers, sorted by friendly name without regard to case. Read
// on the UI thread; a position outside the list leaves the outputs untouched and
// answers S_OK. FindServer gives the names of the first entry whose client belongs to
// that server entry. StopEvents takes the list's receiver off every server's events.
#include "idl/MediaServerEntry.h"
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IServerList : IUnknown {
    static constexpr GUID Iid = MakeGuid("7B628B71-FDA1-4839-8081-47953996A79A");

    virtual HRESULT SetListener(IUnknown* listener) = 0;
    virtual LONG GetCount() = 0;
    virtual HRESULT GetServer(LONG position, BSTR* friendlyName, BSTR* udn, IMediaServerEntry** server) = 0;
    virtual HRESULT FindServer(IMediaServerEntry* server, BSTR* friendlyName, BSTR* udn) = 0;
    virtual HRESULT StopEvents() = 0;
};
