#pragma once
// One media server as the rest of the program sees it: its identity texts, where it
// runs, and its service clients by UpnpServiceIndex. The text getters answer a new
// copy (an empty text gives a null BSTR) and S_OK.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

enum UpnpServiceIndex : int;
struct IUpnpServiceClient;

struct IMediaServerEntry : IUnknown {
    static constexpr GUID Iid = MakeGuid("B53CAA82-2E39-4918-BE46-D8F0A5FC9222");

    virtual HRESULT IsOnThisMachine(BOOL* onThisMachine) = 0;
    virtual HRESULT IsOwnServerModel(BOOL* ownModel) = 0;
    virtual HRESULT GetUdn(BSTR* udn) = 0;
    virtual HRESULT GetFriendlyName(BSTR* name) = 0;
    virtual HRESULT GetManufacturer(BSTR* manufacturer) = 0;
    virtual HRESULT GetModelName(BSTR* modelName) = 0;
    virtual HRESULT GetModelNumber(BSTR* modelNumber) = 0;
    // The client of slot index (0 to 5) with a reference; none for an empty slot, and
    // for the recorder slot when excludeRecorder is set.
    virtual HRESULT GetService(UpnpServiceIndex index, BOOL excludeRecorder, IUpnpServiceClient** client) = 0;
    // Ends the event subscription and lets go of the service clients.
    virtual HRESULT Disconnect() = 0;
};
