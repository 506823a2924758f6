#pragma once
// The head of every client of one media server's service: the server entry it belongs
// to, and whether that server runs on this machine. A detached client answers no
// server and "not on this machine"; actions it already sent complete as usual.
#include "platform/com/Unknown.h"

struct IMediaServerEntry;

struct IUpnpServiceClient : IUnknown {
    static constexpr GUID Iid = MakeGuid("44F5E0E1-2E69-4482-B83F-AEB9E98277F5");

    // With a reference; E_FAIL once detached.
    virtual HRESULT GetServer(IMediaServerEntry** server) = 0;
    // Drops the reference to the server.
    virtual HRESULT DetachServer() = 0;
    virtual HRESULT IsOnThisMachine(BOOL* onThisMachine) = 0;
};
