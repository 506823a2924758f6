#pragma once
// The library side of the device, on chain 2: holds the ContentDirectory and
// ConnectionManager services, runs the 100 ms tick (the file-type table's reload when
// its change event was signalled, Poll on every tick, CheckUpdates on every 20th) and
// hands the services' update notices to the server state as evented values. It owns
// the SOAP action queue, a link of chain 2, whose actions use its two services.
//
// Once no action has run for a while (from Start on), chain 2 hands back what its
// store page caches and the process's heap keep from the last requests
// (IdleMemoryRelease).
//
// Start, the tick and Close run on the chain 2 thread, the thread the services belong
// to. ClearServerState may come from any thread while a notice is being handed on:
// the content source's lock keeps the two apart, and later notices reach nothing.
#include "LumaroDMS/IdleMemoryRelease.h"
#include "idl/ConnectionManagerService.h"
#include "idl/ContentDirectoryService.h"
#include "idl/UpdateIdListener.h"
#include "platform/com/ComObject.h"
#include "platform/microstack/TimerMonitor.h"
#include "upnp/device/ServerState.h"
#include "upnp/soap/SoapActionQueue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Each record as the signed container id in decimal, ",", the unsigned update id in
// decimal; records joined by ",".
std::string FormatContainerUpdateIds(const ContainerUpdateRecord* records, ULONG count);

class ContentSource final : public ComObject<IUpdateIdListener> {
public:
    // True when the file-type table was reloaded because its change event was signalled.
    using FileTypesRefresh = std::function<bool()>;

    static constexpr ULONGLONG TickMilliseconds = 100;
    static constexpr int TicksPerCheck = 20;

    // refresh: the media server's reload of the file-type table when empty.
    ContentSource(ComPtr<IContentDirectoryService> contentDirectory,
                  ComPtr<IConnectionManagerService> connectionManager, std::shared_ptr<ServerState> serverState,
                  FileTypesRefresh refresh);

    // Sets the evented SystemUpdateID from the library, registers as the update
    // listener, adds the action queue to the chain and arms the tick.
    HRESULT Start(EventChain& chain);
    void ClearServerState();
    // After the chain stopped: stops the tick, leaves the services and releases them.
    void Close();

    IContentDirectoryService* ContentDirectory() const { return contentDirectory_.Get(); }
    IConnectionManagerService* ConnectionManager() const { return connectionManager_.Get(); }
    // From Start on; any thread may append to it.
    std::shared_ptr<SoapActionQueue> ActionQueue() const { return actionQueue_; }
    // How often the idle memory went back (tests).
    int IdleReleases() const { return idleRelease_ ? idleRelease_->Releases() : 0; }

    HRESULT OnSystemUpdateId(DWORD id) override;
    HRESULT OnContainerUpdateIds(const ContainerUpdateRecord* records, ULONG count) override;

private:
    void Tick();

    ComPtr<IContentDirectoryService> contentDirectory_;
    ComPtr<IConnectionManagerService> connectionManager_;
    FileTypesRefresh refresh_;
    std::shared_ptr<TimerMonitor> timers_;
    std::shared_ptr<SoapActionQueue> actionQueue_;
    int tickCounter_ = 0;
    std::unique_ptr<IdleMemoryRelease> idleRelease_;
    std::mutex lock_;
    std::shared_ptr<ServerState> serverState_;
};
