#pragma once
// Receives one media server's ContentDirectory events. A receiver runs on the thread
// that delivers the event, for remote servers with the client's lock held: it records
// the change and returns, never waiting on anything.
#include "platform/com/Unknown.h"

struct ContainerUpdatePair;
struct IContentDirectoryClient;

struct IContentDirectoryEvents : IUnknown {
    static constexpr GUID Iid = MakeGuid("0B8E3F6A-4C21-4D7E-A5B9-2F1D6C8E9A34");

    virtual HRESULT SystemUpdateID(IContentDirectoryClient* client, ULONG value) = 0;
    virtual HRESULT ContainerUpdateIDs(IContentDirectoryClient* client, const ContainerUpdatePair* pairs,
                                       ULONG count) = 0;
    virtual HRESULT TransferIDs(IContentDirectoryClient* client, const ULONG* ids, ULONG count) = 0;
};
