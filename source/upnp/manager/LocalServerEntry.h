#pragma once
// The main program's own library as a server entry: the in-process server, with the
// media server program's identity (the machine's "UPnPUDN", the computer name followed
// by ": Lumaro Digital Media Server"), model "Lumaro DMS" number "Lumaro 4.0", on this
// machine and of the own model. Its clients fill slots 0 (ContentDirectory, also the
// services' update listener), 1 (ConnectionManager) and 5 (local resources).
// Disconnect does nothing; Close detaches and releases the clients.
#include "idl/MediaServerEntry.h"
#include "idl/UpnpServiceClient.h"
#include "platform/com/ComObject.h"
#include "upnp/control/ServerEntrySlots.h"
#include "upnp/manager/InProcessDevice.h"

#include <memory>
#include <mutex>
#include <string>

class LocalServerEntry final : public ComObject<IMediaServerEntry> {
public:
    static constexpr wchar_t ModelNumber[] = L"Lumaro 4.0";

    // Fills the values and makes the clients over the device; E_FAIL without one. A
    // client that cannot be made leaves its slot empty.
    HRESULT SetDescription(std::shared_ptr<InProcessDevice> device);
    // Takes the ContentDirectory client off the device's services, then detaches and
    // releases every client.
    void Close();

    HRESULT IsOnThisMachine(BOOL* onThisMachine) override { return AnswerYes(onThisMachine); }
    HRESULT IsOwnServerModel(BOOL* ownModel) override { return AnswerYes(ownModel); }
    HRESULT GetUdn(BSTR* udn) override { return CopyText(udn_, udn); }
    HRESULT GetFriendlyName(BSTR* name) override { return CopyText(friendlyName_, name); }
    HRESULT GetManufacturer(BSTR* manufacturer) override { return CopyText(manufacturer_, manufacturer); }
    HRESULT GetModelName(BSTR* modelName) override { return CopyText(modelName_, modelName); }
    HRESULT GetModelNumber(BSTR* modelNumber) override { return CopyText(modelNumber_, modelNumber); }
    HRESULT GetService(UpnpServiceIndex index, BOOL excludeRecorder, IUpnpServiceClient** client) override;
    HRESULT Disconnect() override { return S_OK; }

private:
    static HRESULT AnswerYes(BOOL* answer);
    HRESULT CopyText(const std::wstring& text, BSTR* copy);

    std::mutex lock_;
    std::wstring udn_;
    std::wstring friendlyName_;
    std::wstring manufacturer_;
    std::wstring modelName_;
    std::wstring modelNumber_;
    ServerEntrySlots slots_;
    std::shared_ptr<InProcessDevice> device_;
};
