#pragma once
// The media server device and its threads. Start runs the server thread, which
// loads the device identity and builds the device (CreateDevice), then runs chain 1
// (SSDP, HTTP, address changes) until Stop; the device chain thread opens the
// content services, then runs chain 2 (the services and the 100 ms tick). Start
// returns when the device is ready (S_OK), when the stop event comes first (S_OK with
// *stopped set), or with the server thread's failure when it ended before it was
// ready.
//
// A stop that arrives while the device is still being built (Stop, or the stop event,
// which the service sets before Stop can run) is kept under the address lock:
// CreateDevice checks it after each long step and before it runs chain 1, and goes
// straight to its clean-up, so no announcement is ever sent.
// The clean-up stops chain 2, closes the content source on its own thread, then
// destroys chain 1, whose device stack sends the byebye set on its way out.
#include "LumaroDMS/ContentSource.h"
#include "LumaroDMS/DeviceSession.h"
#include "LumaroDMS/IdleMemoryRelease.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Handle.h"
#include "platform/microstack/EventChain.h"
#include "upnp/device/ServerState.h"
#include "upnp/device/UPnPStack.h"
#include "upnp/streaming/StreamReader.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AddressChangeLink;

class MediaServer {
public:
    using ServicesFactory =
        std::function<HRESULT(const std::wstring& dataFolder, IContentDirectoryService**, IConnectionManagerService**)>;

    struct Options {
        // The clock of both chains; tests drive the timers with a manual clock.
        Clock* clock = &SystemClock();
        // The content services over the library in the data folder when empty.
        ServicesFactory createServices;
        // The file-type table's reload (see ContentSource) when empty.
        ContentSource::FileTypesRefresh refreshFileTypes;
    };

    MediaServer();
    explicit MediaServer(Options options);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    HRESULT Start(bool* stopped);
    // Ends the device and waits for the server thread; harmless when none runs.
    void Stop();
    HANDLE StopEvent() const { return stopEvent_.Get(); }

    // On chain 1 when the host's addresses may have changed: the stack rebuilds its
    // SSDP sockets and the server state gets the new list.
    void OnAddressListChange();

    // While the device runs (tests).
    std::shared_ptr<UPnPStack> Stack();
    // How often chain 2 handed back its idle memory (ContentSource); 0 before it runs.
    int IdleMemoryReleases();
    // How often the server thread handed back what its "/media" requests left.
    int MediaIdleMemoryReleases();

private:
    static DWORD ThreadProc(void* server);
    static DWORD DeviceChainThreadProc(void* server);
    HRESULT CreateDevice();
    HRESULT BuildDevice();
    HRESULT StartDeviceChain();
    void CleanUp();
    // True when a stop came; the caller then goes to its clean-up.
    bool StopRequested();
    // The same under the address lock: Stop was called or the stop event is set.
    bool StopCame() const;
    // The "media" virtual directory, on the server thread.
    void OnMediaRequest(WebConnection& connection, const HttpMessage& request, const std::string& path);
    std::shared_ptr<DeviceSession> NewSession();

    Options options_;
    std::wstring dataFolder_;
    std::string udn_;
    std::string serialNumber_;
    // Guards the address list, the stop request and the chains' hand-over.
    std::mutex addressLock_;
    std::vector<std::uint32_t> addresses_;
    bool stopRequested_ = false;
    std::unique_ptr<EventChain> chain1_;
    std::unique_ptr<EventChain> chain2_;
    std::shared_ptr<UPnPStack> stack_;
    std::shared_ptr<ServerState> serverState_;
    std::shared_ptr<AddressChangeLink> addressLink_;
    ComPtr<ContentSource> contentSource_;
    // The ContentDirectory service for resolving "/media" paths on the server thread,
    // which uses that thread's own store and nothing of chain 2.
    ComPtr<IContentDirectoryService> resolver_;
    // The server thread's store pages after its last "/media" request.
    std::unique_ptr<IdleMemoryRelease> mediaIdleRelease_;
    // File blocks go out from the reader threads, which also wait for room in the
    // clients' sockets: up to eight clients each have a thread of their own, so their
    // sends run side by side.
    StreamReader streamReader_{8};
    std::promise<HRESULT> contentSourceCreated_;
    UniqueHandle serverThread_;
    UniqueHandle deviceChainThread_;
    UniqueHandle readyEvent_;
    UniqueHandle stopEvent_;
    std::atomic<HRESULT> startResult_{S_OK};
};
