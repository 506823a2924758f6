/*
 * Presents the in-process device as a media server entry with fixed identity texts and three
 * service clients. SetDescription must come first: it makes the clients, registers the
 * ContentDirectory one for updates and fills the texts and slots under lock_. Getters then read
 * those under the same lock, until Close empties the slots and undoes the registration.
 */
#include "upnp/manager/LocalServerEntry.h"

#include "common/ComputerName.h"
#include "common/Settings.h"
#include "idl/UpdateIdListener.h"
#include "platform/text/Utf.h"
#include "upnp/ServerIdentity.h"
#include "upnp/manager/LocalConnectionManagerClient.h"
#include "upnp/manager/LocalContentDirectoryClient.h"
#include "upnp/manager/LocalResourceClient.h"

namespace {

constexpr std::size_t UdnCharacters = 80;

template <class Client>
ComPtr<IUpnpServiceClient> MakeClient(IMediaServerEntry* entry, const std::shared_ptr<InProcessDevice>& device)
{
    // A client that could not be made passes through as a null pointer, which becomes the empty
    // slot.
    ComPtr<Client> client = MakeComObject<Client>(entry, device);
    return ComPtr<IUpnpServiceClient>(client.Get());
}

}

HRESULT LocalServerEntry::SetDescription(std::shared_ptr<InProcessDevice> device)
{
    if (!device)
        return E_FAIL;
    // Kept in its concrete type because it serves twice: as update listener here and as a slot's
    // client below. Notices can therefore reach it before the slot is filled.
    ComPtr<LocalContentDirectoryClient> contentDirectory = MakeComObject<LocalContentDirectoryClient>(this, device);
    if (contentDirectory) {
        if (const ComPtr<IContentDirectoryService> services = device->ContentDirectory())
            services->SetUpdateListener(contentDirectory.Get());
    }
    std::lock_guard hold(lock_);
    udn_ = Settings::GetMachineString(ServerUdnSetting, UdnCharacters);
    friendlyName_ = Utf8ToWide(GetComputerName() + FriendlyNameSuffix);
    manufacturer_ = Utf8ToWide(ServerManufacturer);
    modelName_ = Utf8ToWide(OwnServerModelName);
    modelNumber_ = ModelNumber;
    slots_[usiContentDirectory] = ComPtr<IUpnpServiceClient>(contentDirectory.Get());
    slots_[usiConnectionManager] = MakeClient<LocalConnectionManagerClient>(this, device);
    slots_[usiLocalResource] = MakeClient<LocalResourceClient>(this, device);
    // Moved last, since both MakeClient calls above still need the pointer.
    device_ = std::move(device);
    return S_OK;
}

void LocalServerEntry::Close()
{
    // Slots and device are taken out under the lock but worked on outside it, so the calls into
    // services and clients never run with lock_ held. A second Close finds both empty and does
    // nothing.
    ServerEntrySlots released;
    std::shared_ptr<InProcessDevice> device;
    {
        std::lock_guard hold(lock_);
        released.swap(slots_);
        device = std::move(device_);
    }
    if (device && released[usiContentDirectory]) {
        if (const ComPtr<IContentDirectoryService> services = device->ContentDirectory())
            services->RemoveUpdateListener(released[usiContentDirectory].Get());
    }
    for (const auto& client : released) {
        if (client)
            client->DetachServer();
    }
}

HRESULT LocalServerEntry::GetService(UpnpServiceIndex index, BOOL excludeRecorder, IUpnpServiceClient** client)
{
    std::lock_guard hold(lock_);
    return GetSlotService(slots_, index, excludeRecorder, client);
}

HRESULT LocalServerEntry::AnswerYes(BOOL* answer)
{
    if (!answer)
        return E_POINTER;
    *answer = TRUE;
    return S_OK;
}

HRESULT LocalServerEntry::CopyText(const std::wstring& text, BSTR* copy)
{
    // The text comes in as a reference to a member, so it is first read here, under the lock, and
    // not in the getter.
    std::lock_guard hold(lock_);
    return CopyEntryText(text, copy);
}
