/*
 * Runs the media server on two threads of its own. Start creates the server thread, which builds
 * the device, signals the ready event and runs chain 1; while building, it starts a second thread
 * that creates the content source and runs chain 2. addressLock_ guards the members these threads
 * share with callers, above all the stop state and the pointers to the stack, the content source
 * and the chains. Stop ends chain 1, after which the server thread itself winds down chain 2 and
 * releases everything in CleanUp.
 */
#include "LumaroDMS/MediaServer.h"

#include "LumaroDMS/DeviceSession.h"
#include "common/ComputerName.h"
#include "common/Folders.h"
#include "common/MediaFileTypes.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "platform/net/LocalAddressList.h"
#include "upnp/description/ServedDeviceDescription.h"
#include "upnp/device/AddressChangeLink.h"
#include "upnp/device/DeviceIdentity.h"
#include "upnp/services/MediaServerServices.h"
#include "upnp/streaming/MediaRequestHandler.h"

namespace {

constexpr int MaxAge = 1800;
constexpr char SourceProtocolInfo[] = "http-get:*:*:*";

}

MediaServer::MediaServer() : MediaServer(Options{})
{}

// Both events are manual-reset, so a wait does not use up the signal: the stop event is read by
// the wait in Start and again by each StopCame.
MediaServer::MediaServer(Options options)
        : options_(std::move(options)),
          readyEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    if (!options_.createServices)
        options_.createServices = MediaServerServices::CreateInstance;
}

MediaServer::~MediaServer()
{
    // After an explicit Stop this finds neither a thread handle nor a chain and returns without
    // waiting.
    Stop();
}

HRESULT MediaServer::Start(bool* stopped)
{
    *stopped = false;
    dataFolder_ = GetCommonDataFolder();
    // Resource URLs and "/media" answers take their MIME types from the file-type table.
    MediaFileTypes::Init(GetInstallPath() + L"Suffixes.xml", dataFolder_ + L"Suffixes.xml");
    serverThread_.Reset(CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
    if (!serverThread_)
        return HRESULT_FROM_WIN32(GetLastError());
    const HANDLE waits[] = {serverThread_.Get(), readyEvent_.Get(), stopEvent_.Get()};
    // When several handles are signalled the lowest index is reported, so a server thread that has
    // already ended takes precedence over the ready event.
    switch (WaitForMultipleObjects(3, waits, FALSE, INFINITE)) {
    case WAIT_OBJECT_0:
        // The thread ended before the device was ready. A build cut short by a stop leaves S_OK,
        // which becomes E_FAIL here because no device is running.
        return FAILED(startResult_.load()) ? startResult_.load() : E_FAIL;
    case WAIT_OBJECT_0 + 1:
        return S_OK;
    case WAIT_OBJECT_0 + 2:
        *stopped = true;
        // The server thread may still be building at this point; Stop is what waits for it.
        return S_OK;
    default:
        return HRESULT_FROM_WIN32(GetLastError());
    }
}

void MediaServer::Stop()
{
    {
        std::lock_guard hold(addressLock_);
        // Set under the same lock as the check in BuildDevice: either the build sees the flag and
        // creates no chains, or chain1_ already exists and is stopped below.
        stopRequested_ = true;
        if (contentSource_)
            contentSource_->ClearServerState();
        if (chain1_)
            chain1_->Stop();
    }
    if (serverThread_) {
        // The wait happens after the lock is released, because the server thread takes that lock
        // in CleanUp and would otherwise never end.
        WaitForSingleObject(serverThread_.Get(), INFINITE);
        serverThread_.Reset();
    }
}

bool MediaServer::StopRequested()
{
    std::lock_guard hold(addressLock_);
    return StopCame();
}

// Callers hold addressLock_; StopRequested is the variant that takes it. The event is tested as
// well as the flag because the service sets it without calling Stop, and the zero timeout makes
// this a poll.
bool MediaServer::StopCame() const
{
    return stopRequested_ || WaitForSingleObject(stopEvent_.Get(), 0) == WAIT_OBJECT_0;
}

std::shared_ptr<UPnPStack> MediaServer::Stack()
{
    std::lock_guard hold(addressLock_);
    return stack_;
}

int MediaServer::IdleMemoryReleases()
{
    std::lock_guard hold(addressLock_);
    return contentSource_ ? contentSource_->IdleReleases() : 0;
}

int MediaServer::MediaIdleMemoryReleases()
{
    std::lock_guard hold(addressLock_);
    return mediaIdleRelease_ ? mediaIdleRelease_->Releases() : 0;
}

DWORD MediaServer::ThreadProc(void* server)
{
    auto* self = static_cast<MediaServer*>(server);
    // Both values are loaded before CreateDevice, which copies them into the stack's
    // configuration.
    self->udn_ = LoadDeviceIdentity(L"UPnPUDN");
    self->serialNumber_ = LoadDeviceIdentity(L"UPnPSerialNum");
    self->startResult_ = self->CreateDevice();
    return 0;
}

HRESULT MediaServer::CreateDevice()
{
    HRESULT hr = BuildDevice();
    if (SUCCEEDED(hr)) {
        bool run = false;
        {
            std::lock_guard hold(addressLock_);
            run = !StopCame();
        }
        if (run) {
            // Signalled before Run, which keeps this thread until the chain stops; Start would
            // otherwise wait for the whole life of the server.
            SetEvent(readyEvent_.Get());
            chain1_->Run();
        }
    }
    // Also reached after a failed or abandoned build, so the clean-up has to cope with members
    // that were not created.
    CleanUp();
    return hr;
}

HRESULT MediaServer::BuildDevice()
{
    streamReader_.Start();
    {
        std::lock_guard hold(addressLock_);
        // S_OK here means stopped, not built; CreateDevice checks for the stop again before it
        // would use a chain.
        if (StopCame())
            return S_OK;
        chain1_ = std::make_unique<EventChain>(*options_.clock);
        chain2_ = std::make_unique<EventChain>(*options_.clock);
        mediaIdleRelease_ = std::make_unique<IdleMemoryRelease>(TimerMonitor::Create(*chain1_), *options_.clock);
    }
    const Settings::Record& settings = Settings::ProcessRecord();
    UPnPStack::Config config;
    config.friendlyName = GetComputerName() + FriendlyNameSuffix;
    config.udn = udn_;
    config.serialNumber = serialNumber_;
    config.maxAge = MaxAge;
    config.port = static_cast<std::uint16_t>(settings.upnpBasePort);
    config.multicastTtl = static_cast<int>(settings.upnpTtl);
    std::shared_ptr<UPnPStack> stack;
    HRESULT hr = UPnPStack::Create(
        *chain1_, std::move(config), [this](WebConnection&) { return NewSession(); }, &stack);
    if (FAILED(hr))
        return hr;
    stack->Server().AddVirtualDirectory("media",
                                        [this](WebConnection& connection, const HttpMessage& request,
                                               const std::string& path) { OnMediaRequest(connection, request, path); });
    auto serverState = std::make_shared<ServerState>(stack, SourceProtocolInfo, "");
    {
        std::lock_guard hold(addressLock_);
        stack_ = stack;
        serverState_ = serverState;
        GetLocalAddressList(addresses_, false);
        serverState_->SetAddressList(addresses_);
    }
    if (StopRequested())
        return S_OK;
    addressLink_ = std::make_shared<AddressChangeLink>([this] { OnAddressListChange(); });
    hr = addressLink_->Open();
    if (FAILED(hr))
        return hr;
    chain1_->AddLink(addressLink_);
    // Comes last because the content source is constructed with serverState_, which is set above.
    return StartDeviceChain();
}

HRESULT MediaServer::StartDeviceChain()
{
    std::future<HRESULT> created = contentSourceCreated_.get_future();
    deviceChainThread_.Reset(CreateThread(nullptr, 0, DeviceChainThreadProc, this, 0, nullptr));
    if (!deviceChainThread_)
        return HRESULT_FROM_WIN32(GetLastError());
    // Blocks until the device chain thread has reported, so its failure becomes the result of the
    // whole build.
    return created.get();
}

// Creates the content source on this thread, the one its services belong to, then
// runs chain 2 until the clean-up stops it.
DWORD MediaServer::DeviceChainThreadProc(void* server)
{
    auto* self = static_cast<MediaServer*>(server);
    ComPtr<IContentDirectoryService> contentDirectory;
    ComPtr<IConnectionManagerService> connectionManager;
    HRESULT hr = self->options_.createServices(self->dataFolder_, &contentDirectory, &connectionManager);
    ComPtr<ContentSource> source;
    if (SUCCEEDED(hr)) {
        source = MakeComObject<ContentSource>(std::move(contentDirectory), std::move(connectionManager),
                                              self->serverState_, self->options_.refreshFileTypes);
        hr = source ? source->Start(*self->chain2_) : E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr)) {
        std::lock_guard hold(self->addressLock_);
        self->contentSource_ = source;
        self->resolver_ = source->ContentDirectory();
        // A Stop that ran before contentSource_ was published had nothing to clear, so its part is
        // made up for here.
        if (self->StopCame())
            self->contentSource_->ClearServerState();
    }
    // Set on failure too, since the server thread is blocked on it, and after publishing, so that
    // contentSource_ and resolver_ are in place when the build goes on.
    self->contentSourceCreated_.set_value(hr);
    if (SUCCEEDED(hr))
        self->chain2_->Run();
    // Also runs after a failed Start, and on this thread, where the services were created.
    if (source)
        source->Close();
    return 0;
}

void MediaServer::OnAddressListChange()
{
    std::lock_guard hold(addressLock_);
    // The stack is gone once the clean-up has finished; a change reported then is ignored.
    if (!stack_)
        return;
    stack_->RequestInterfaceUpdate();
    GetLocalAddressList(addresses_, false);
    serverState_->SetAddressList(addresses_);
}

void MediaServer::CleanUp()
{
    {
        // Chain 2 releases the services last, on its own thread.
        std::lock_guard hold(addressLock_);
        resolver_.Reset();
    }
    if (addressLink_)
        addressLink_->Close();
    if (deviceChainThread_) {
        // Stopped and joined without holding addressLock_, which the other thread may need in
        // order to publish its content source.
        chain2_->Stop();
        WaitForSingleObject(deviceChainThread_.Get(), INFINITE);
        deviceChainThread_.Reset();
    }
    streamReader_.Stop();
    std::unique_ptr<EventChain> chain1;
    std::unique_ptr<EventChain> chain2;
    {
        std::lock_guard hold(addressLock_);
        contentSource_.Reset();
        // Goes before chain 1, because its destructor removes a timer that lives on that chain.
        mediaIdleRelease_.reset();
        // Moving the chains out under the lock leaves Stop a null chain1_; destroying them after
        // the lock is released lets code that runs during the teardown take it.
        chain1 = std::move(chain1_);
        chain2 = std::move(chain2_);
    }
    // The stack's byebye set goes out here, through its still open send sockets.
    chain1.reset();
    chain2.reset();
    std::lock_guard hold(addressLock_);
    stack_.reset();
    serverState_.reset();
    addressLink_.reset();
}

std::shared_ptr<DeviceSession> MediaServer::NewSession()
{
    std::lock_guard hold(addressLock_);
    // The session gets its own shared references, so its members remain valid after the clean-up
    // resets the server's.
    return std::make_shared<DeviceSession>(stack_, serverState_,
                                           contentSource_ ? contentSource_->ActionQueue() : nullptr);
}

void MediaServer::OnMediaRequest(WebConnection& connection, const HttpMessage& request, const std::string& path)
{
    ComPtr<IContentDirectoryService> resolver;
    {
        std::lock_guard hold(addressLock_);
        // A counted copy lets the lookup run without the lock, even if resolver_ is reset
        // meanwhile.
        resolver = resolver_;
    }
    // The path is resolved through this thread's own store.
    mediaIdleRelease_->NoteRequest();
    std::shared_ptr<MediaStreamer> streamer =
        AnswerMediaRequest(connection.shared_from_this(), request, path, resolver.Get(), streamReader_);
    auto* session = dynamic_cast<DeviceSession*>(connection.Handler());
    // Without a streamer nothing is left to continue. Otherwise the session keeps it and drives it
    // from OnSendNext until the connection closes.
    if (streamer && session)
        session->SetStreamingRequest(std::move(streamer));
}
