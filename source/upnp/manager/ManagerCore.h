#pragma once
// What the UPnP manager and its requests share: the manager lock, the ready flag, the
// server list (with the control-point device of each entry; none for the in-process
// server) and the list of pending requests. Requests hold the core by reference
// count, so one released after the manager was destroyed still finds it: a closed core
// answers as a stopped manager (no servers) and its pending list is empty for good.
//
// The lock is recursive. Order: the manager lock, then a request's lock, never the
// reverse. Every function here takes the lock itself; callers that hold it already
// may call them too.
#include "idl/MediaServerEntry.h"
#include "platform/com/ComPtr.h"
#include "platform/kernel/CriticalSection.h"

#include <string_view>
#include <vector>

class RemoteRequest;
struct UpnpDevice;

// The manager's answer while its worker is not ready.
inline constexpr HRESULT UPNP_E_MANAGER_NOT_READY = static_cast<HRESULT>(0x888A0000);

class ManagerCore {
public:
    struct Server {
        UpnpDevice* device;
        ComPtr<IMediaServerEntry> entry;
    };
    enum class Match { FriendlyName, Udn };

    CriticalSection& Lock() { return lock_; }

    void SetReady();
    // S_OK when ready, else UPNP_E_MANAGER_NOT_READY.
    HRESULT ReadyResult();

    // Nothing is added once the core is closed: false then.
    bool AppendServer(UpnpDevice* device, ComPtr<IMediaServerEntry> entry);
    bool HasDevice(const UpnpDevice* device);
    // The entry of the device, taken out of the list; empty when it is not listed.
    ComPtr<IMediaServerEntry> EntryOf(const UpnpDevice* device);
    void RemoveDevice(const UpnpDevice* device);
    std::vector<ComPtr<IMediaServerEntry>> Servers();
    // Empties the server list and gives its entries.
    std::vector<ComPtr<IMediaServerEntry>> TakeServers();

    // The first entry whose friendly name (or UDN) is text, or the first entry for an
    // empty text; E_FAIL when none, UPNP_E_MANAGER_NOT_READY before readiness. The out
    // pointer may be null.
    HRESULT FindServer(std::wstring_view text, Match match, IMediaServerEntry** entry);

    void AddPending(RemoteRequest* request);
    // Removes the first occurrence; nothing when it is not there.
    void RemovePendingRequest(RemoteRequest* request);
    std::vector<RemoteRequest*> Pending();

    // After the manager is destroyed: lists emptied and kept empty.
    void Close();

private:
    CriticalSection lock_;
    bool ready_ = false;
    bool closed_ = false;
    std::vector<Server> servers_;
    std::vector<RemoteRequest*> pending_;
};
