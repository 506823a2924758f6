#pragma once
// One remote media server device as the program sees it: its identity texts, where it
// runs, and its two service clients, a ContentDirectoryProxy in slot 0 (whose events
// are subscribed) and a ConnectionManagerProxy in slot 1. Disconnect cancels the
// subscription and detaches and releases both clients, which also ends the reference
// cycle between the entry and its clients.
#include "idl/MediaServerEntry.h"
#include "idl/UpnpServiceClient.h"
#include "platform/com/ComObject.h"
#include "upnp/control/DeviceReferenceHold.h"
#include "upnp/control/ServerEntrySlots.h"

#include <memory>
#include <mutex>
#include <string>

class RemoteServerEntry final : public ComObject<IMediaServerEntry> {
public:
    static constexpr const char* ContentDirectoryType = "urn:schemas-upnp-org:service:ContentDirectory:1";
    static constexpr const char* ConnectionManagerType = "urn:schemas-upnp-org:service:ConnectionManager:1";

    // With one reference, empty.
    static ComPtr<RemoteServerEntry> Create();
    // Fills the entry from the device (a device reference is kept) and subscribes to its
    // ContentDirectory's events; E_FAIL without a device. A service the device lacks
    // leaves its slot empty.
    HRESULT Attach(UpnpDevice* device, bool onThisMachine, bool ownModel);

    HRESULT IsOnThisMachine(BOOL* onThisMachine) override;
    HRESULT IsOwnServerModel(BOOL* ownModel) override;
    HRESULT GetUdn(BSTR* udn) override { return CopyEntryText(udn_, udn); }
    HRESULT GetFriendlyName(BSTR* name) override { return CopyEntryText(friendlyName_, name); }
    HRESULT GetManufacturer(BSTR* manufacturer) override { return CopyEntryText(manufacturer_, manufacturer); }
    HRESULT GetModelName(BSTR* modelName) override { return CopyEntryText(modelName_, modelName); }
    HRESULT GetModelNumber(BSTR* modelNumber) override { return CopyEntryText(modelNumber_, modelNumber); }
    HRESULT GetService(UpnpServiceIndex index, BOOL excludeRecorder, IUpnpServiceClient** client) override;
    HRESULT Disconnect() override;

private:
    std::mutex lock_;
    std::wstring udn_;
    std::wstring friendlyName_;
    std::wstring manufacturer_;
    std::wstring modelName_;
    std::wstring modelNumber_;
    ServerEntrySlots slots_;
    std::unique_ptr<DeviceReferenceHold> device_;
    bool onThisMachine_ = false;
    bool ownModel_ = false;
    UpnpService* contentDirectory_ = nullptr;
    UpnpService* connectionManager_ = nullptr;
};
