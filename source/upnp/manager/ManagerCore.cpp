/*
 * Keeps the manager's server list, pending requests and the ready and closed flags, all guarded by
 * one lock. Servers come in through AppendServer and leave through RemoveDevice, TakeServers or
 * Close; requests are listed as bare pointers and are not kept alive by it. Once Close has set
 * closed_, later additions are refused or ignored, while the ready flag stays as it was.
 */
#include "upnp/manager/ManagerCore.h"

#include "platform/com/Bstr.h"

#include <algorithm>

void ManagerCore::SetReady()
{
    CriticalSectionLock hold(lock_);
    ready_ = true;
}

HRESULT ManagerCore::ReadyResult()
{
    CriticalSectionLock hold(lock_);
    return ready_ ? S_OK : UPNP_E_MANAGER_NOT_READY;
}

bool ManagerCore::AppendServer(UpnpDevice* device, ComPtr<IMediaServerEntry> entry)
{
    CriticalSectionLock hold(lock_);
    if (closed_)
        return false;
    servers_.push_back({device, std::move(entry)});
    return true;
}

bool ManagerCore::HasDevice(const UpnpDevice* device)
{
    CriticalSectionLock hold(lock_);
    // The null test keeps the in-process server, listed without a device, from matching a null
    // argument.
    return std::any_of(servers_.begin(), servers_.end(),
                       [&](const Server& server) { return server.device && server.device == device; });
}

ComPtr<IMediaServerEntry> ManagerCore::EntryOf(const UpnpDevice* device)
{
    CriticalSectionLock hold(lock_);
    for (const Server& server : servers_) {
        if (server.device && server.device == device)
            return server.entry;
    }
    return {};
}

void ManagerCore::RemoveDevice(const UpnpDevice* device)
{
    CriticalSectionLock hold(lock_);
    const auto found = std::find_if(servers_.begin(), servers_.end(),
                                    [&](const Server& server) { return server.device && server.device == device; });
    if (found != servers_.end())
        servers_.erase(found);
}

std::vector<ComPtr<IMediaServerEntry>> ManagerCore::Servers()
{
    CriticalSectionLock hold(lock_);
    std::vector<ComPtr<IMediaServerEntry>> entries;
    for (const Server& server : servers_)
        entries.push_back(server.entry);
    return entries;
}

std::vector<ComPtr<IMediaServerEntry>> ManagerCore::TakeServers()
{
    CriticalSectionLock hold(lock_);
    // Servers takes the lock a second time, which works because it is recursive; holding it across
    // both steps keeps an append from slipping in between and being cleared unseen.
    std::vector<ComPtr<IMediaServerEntry>> entries = Servers();
    servers_.clear();
    return entries;
}

HRESULT ManagerCore::FindServer(std::wstring_view text, Match match, IMediaServerEntry** entry)
{
    CriticalSectionLock hold(lock_);
    if (!ready_)
        return UPNP_E_MANAGER_NOT_READY;
    for (const Server& server : servers_) {
        // An empty text matches at once, so the first entry is returned without asking it for a
        // name.
        bool matches = text.empty();
        if (!matches) {
            Bstr value;
            const HRESULT hr =
                match == Match::Udn ? server.entry->GetUdn(&value) : server.entry->GetFriendlyName(&value);
            // The comparison is exact, and an entry whose text cannot be read is passed over.
            matches = SUCCEEDED(hr) && value.view() == text;
        }
        if (matches) {
            // Detach hands the new reference to the caller, who must release it. When nothing
            // matches, the out pointer is left untouched.
            if (entry)
                *entry = ComPtr<IMediaServerEntry>(server.entry).Detach();
            return S_OK;
        }
    }
    return E_FAIL;
}

void ManagerCore::AddPending(RemoteRequest* request)
{
    CriticalSectionLock hold(lock_);
    // Duplicates are not filtered, so each successful add needs its own removal.
    if (!closed_)
        pending_.push_back(request);
}

void ManagerCore::RemovePendingRequest(RemoteRequest* request)
{
    CriticalSectionLock hold(lock_);
    const auto found = std::find(pending_.begin(), pending_.end(), request);
    if (found != pending_.end())
        pending_.erase(found);
}

std::vector<RemoteRequest*> ManagerCore::Pending()
{
    CriticalSectionLock hold(lock_);
    // The copy holds bare pointers: a caller must make sure the requests still live while it uses
    // them, for instance by keeping the manager lock.
    return pending_;
}

void ManagerCore::Close()
{
    // Declared outside the locked block, so the entries are released after the lock is dropped.
    std::vector<Server> released;
    {
        CriticalSectionLock hold(lock_);
        closed_ = true;
        released.swap(servers_);
        pending_.clear();
    }
}
