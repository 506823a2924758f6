/*
 * Runs the UPnP worker thread and keeps the set of known servers in step with the devices reported
 * to it. Start launches the worker, which builds the event chain, the control point and, if
 * enabled, the in-process server, then runs the chain until Stop and tears everything down itself.
 * The core's lock guards the servers and pending requests; chainLock_ guards the chain and the
 * objects built around it. Device changes become server entries, which are offered to or withdrawn
 * from the pending requests.
 */
#include "upnp/manager/UpnpManager.h"

#include "common/ReleaseQueue.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "platform/net/LocalAddressList.h"
#include "upnp/ServerIdentity.h"
#include "upnp/control/RemoteServerEntry.h"
#include "upnp/soap/SoapWorkerPool.h"
#include "upnp/soap/WorkerShutdownWait.h"
#include "upnp/webservice/WebServiceResultParsingInfo.h"

#include <algorithm>
#include <utility>
#include <vector>

HRESULT UpnpManager::CreateInstance(std::unique_ptr<UpnpManager>* manager)
{
    if (!manager)
        return E_POINTER;
    ProgressWindow::RegisterClass();
    ReleaseQueue::Instance();
    *manager = std::make_unique<UpnpManager>();
    return S_OK;
}

// A manual-reset event, initially unset: once the worker signals it, later waits return at once
// too.
UpnpManager::UpnpManager() : ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{}

UpnpManager::~UpnpManager()
{
    // The worker holds a bare pointer to this manager, so it has to be gone before the members are
    // destroyed.
    if (WorkerRunning())
        Stop();
    core_->Close();
}

HRESULT UpnpManager::Start(const std::wstring& dataFolder, bool enableLocalServer)
{
    // The settings and the accepting flag are written before the thread exists, because the worker
    // reads the settings without a lock and may report devices early.
    dataFolder_ = dataFolder;
    enableLocalServer_ = enableLocalServer;
    {
        CriticalSectionLock hold(core_->Lock());
        acceptingServers_ = true;
    }
    thread_.Reset(CreateThread(nullptr, 0, UpnpWorkerThread, this, 0, nullptr));
    return S_OK;
}

// True means that the waiting is over, not that set-up succeeded: the thread handle is signalled
// as well when the worker ends early, for instance when seams_.failChainCreation makes it return
// before ready_ is set. False means a timeout, a failed wait or a missing handle.
bool UpnpManager::WaitReady(DWORD milliseconds)
{
    if (!thread_ || !ready_)
        return false;
    const HANDLE handles[] = {thread_.Get(), ready_.Get()};
    const DWORD waited = WaitForMultipleObjects(2, handles, FALSE, milliseconds);
    return waited == WAIT_OBJECT_0 || waited == WAIT_OBJECT_0 + 1;
}

HRESULT UpnpManager::Stop()
{
    SoapWorkerPool::Instance().Shutdown(true);
    std::vector<ComPtr<IMediaServerEntry>> entries;
    {
        CriticalSectionLock hold(core_->Lock());
        // Cleared under the same hold that takes the servers, so AddDevice, which checks the flag
        // under this lock, cannot add an entry after the list was emptied.
        acceptingServers_ = false;
        entries = core_->TakeServers();
        for (const auto& entry : entries)
            entry->Disconnect();
    }
    // The references are dropped after the core's lock is released.
    entries.clear();
    {
        std::lock_guard hold(chainLock_);
        // Recorded even when a chain exists; if the worker has not built it yet, WorkerMain finds
        // the flag after its set-up.
        stopRequested_ = true;
        if (chain_)
            chain_->Stop();
    }
    if (thread_) {
        // Both locks must be free by now: the worker takes chainLock_ in CleanUpWorker and the
        // core's lock in its device callbacks, so waiting while holding either could deadlock.
        WaitForWorkerThreads({thread_.Get()}, true);
        thread_.Reset();
    }
    return S_OK;
}

void UpnpManager::Suspend()
{
    std::lock_guard hold(chainLock_);
    // Without a chain, that is before set-up or after clean-up, suspending has no effect; the same
    // goes for Resume.
    if (chain_)
        chain_->Pause();
}

void UpnpManager::Resume()
{
    std::lock_guard hold(chainLock_);
    if (chain_)
        chain_->Resume();
}

HRESULT UpnpManager::Rescan()
{
    std::lock_guard hold(chainLock_);
    if (controlPoint_ && timers_) {
        // The control point belongs to its chain thread: the rescan runs there.
        std::weak_ptr<UpnpControlPoint> controlPoint = controlPoint_;
        // The weak pointer keeps a waiting callback from prolonging the control point's life; if
        // clean-up has released it, lock gives null and nothing runs.
        timers_->AddMilliseconds(this, 0, 0, [controlPoint](std::intptr_t) {
            if (const auto running = controlPoint.lock())
                running->Rescan();
        });
    }
    return S_OK;
}

HRESULT UpnpManager::FindServerByName(const wchar_t* name, IMediaServerEntry** entry)
{
    return core_->FindServer(name ? name : L"", ManagerCore::Match::FriendlyName, entry);
}

HRESULT UpnpManager::FindServerByUdn(const wchar_t* udn, IMediaServerEntry** entry)
{
    return core_->FindServer(udn ? udn : L"", ManagerCore::Match::Udn, entry);
}

// Picks the first entry that says it is on this machine. When none does, the result is still S_OK
// and the output is left as the caller set it.
HRESULT UpnpManager::GetLocalContentDirectory(IUpnpServiceClient** service)
{
    CriticalSectionLock hold(core_->Lock());
    const HRESULT hr = core_->ReadyResult();
    if (FAILED(hr))
        return hr;
    for (const ComPtr<IMediaServerEntry>& entry : core_->Servers()) {
        BOOL onThisMachine = FALSE;
        if (SUCCEEDED(entry->IsOnThisMachine(&onThisMachine)) && onThisMachine)
            return entry->GetService(usiContentDirectory, TRUE, service);
    }
    return S_OK;
}

HRESULT UpnpManager::CreateWebServiceParserInfo(IUnknown** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    ILumaroWebServiceResultParsingInfo* made = nullptr;
    const HRESULT hr = WebServiceResultParsingInfo::CreateInstance(&made);
    *info = made;
    return hr;
}

// Gives 0 while no in-process device is published: before set-up, after clean-up, or when the
// local server is disabled.
DWORD UpnpManager::DeviceChainThreadId()
{
    std::lock_guard hold(chainLock_);
    return device_ ? device_->ChainThreadId() : 0;
}

DWORD UpnpManager::UpnpWorkerThread(void* parameter)
{
    static_cast<UpnpManager*>(parameter)->WorkerMain();
    return 0;
}

void UpnpManager::WorkerMain()
{
    if (seams_.failChainCreation)
        return;
    // The bare pointer stays valid for the whole method because chain_ is emptied just by
    // CleanUpWorker, on this same thread. That lets Run go on without chainLock_, which Stop,
    // Suspend and Rescan need meanwhile.
    EventChain* chain = nullptr;
    {
        std::lock_guard hold(chainLock_);
        chain_ = std::make_unique<EventChain>();
        chain = chain_.get();
        timers_ = TimerMonitor::Create(*chain);
        std::shared_ptr<UpnpControlPoint> controlPoint;
        // A failed creation leaves controlPoint_ null; the worker carries on, and Rescan then does
        // nothing.
        if (SUCCEEDED(UpnpControlPoint::Create(*chain, this, &controlPoint)))
            controlPoint_ = std::move(controlPoint);
    }
    if (enableLocalServer_) {
        std::shared_ptr<InProcessDevice> device;
        InProcessDevice::Create(dataFolder_, seams_.deviceClock ? *seams_.deviceClock : SystemClock(), &device);
        ComPtr<LocalServerEntry> entry = MakeComObject<LocalServerEntry>();
        if (entry && SUCCEEDED(entry->SetDescription(device)))
            core_->AppendServer(nullptr, entry);
        // Device and entry are built in locals and published here, so chainLock_ is not held while
        // they are set up.
        std::lock_guard hold(chainLock_);
        device_ = std::move(device);
        localEntry_ = std::move(entry);
    }
    if (seams_.holdSetup)
        WaitForSingleObject(seams_.holdSetup, INFINITE);
    // The core is made ready before the event is set, so a waiter woken by the event does not find
    // it unready.
    core_->SetReady();
    SetEvent(ready_.Get());
    {
        // A Stop that came during the set-up found no chain to stop.
        std::lock_guard hold(chainLock_);
        if (stopRequested_)
            chain->Stop();
    }
    chain->Run();
    CleanUpWorker();
}

// Runs on the worker after the chain has ended. The members are moved out under the lock, so other
// threads see null from then on, while closing and stopping happen outside it. The entry is closed
// before the device it describes is stopped, and the chain goes after the timers and control point
// that were created on it.
void UpnpManager::CleanUpWorker()
{
    ComPtr<LocalServerEntry> entry;
    std::shared_ptr<InProcessDevice> device;
    std::unique_ptr<EventChain> chain;
    {
        std::lock_guard hold(chainLock_);
        entry = std::move(localEntry_);
        device = std::move(device_);
        controlPoint_.reset();
        timers_.reset();
        chain = std::move(chain_);
    }
    if (entry)
        entry->Close();
    entry = nullptr;
    if (device)
        device->Stop();
    chain.reset();
}

bool UpnpManager::WorkerRunning()
{
    // A zero timeout makes this a plain query: a thread handle is signalled when the thread ends,
    // so a timeout means it still runs.
    return thread_ && WaitForSingleObject(thread_.Get(), 0) == WAIT_TIMEOUT;
}

void UpnpManager::OnDeviceChange(UpnpDevice* device, bool added)
{
    if (!device)
        return;
    if (added)
        AddDevice(device);
    else
        RemoveDevice(device);
}

// Turns a found device into a server entry. A device with the own model name at one of this
// machine's addresses is skipped while the local server is enabled; with it disabled, the device
// is added and marked as local. For other models the addresses are not looked up, so onThisMachine
// stays false even if they run here.
void UpnpManager::AddDevice(UpnpDevice* device)
{
    const bool ownModel = device->modelName == OwnServerModelName;
    bool onThisMachine = false;
    if (ownModel) {
        std::vector<std::uint32_t> addresses;
        GetLocalAddressList(addresses, false);
        onThisMachine = std::find(addresses.begin(), addresses.end(), device->remoteAddress) != addresses.end();
    }
    // Held to the end, so RemoveDevice cannot slip in between adding the entry and offering it to
    // the pending requests.
    CriticalSectionLock hold(core_->Lock());
    if (!acceptingServers_)
        return;
    // The in-process server already stands for the library.
    if (enableLocalServer_ && onThisMachine)
        return;
    // A device reported twice keeps its first entry.
    if (core_->HasDevice(device))
        return;
    ComPtr<RemoteServerEntry> entry = RemoteServerEntry::Create();
    if (!entry || FAILED(entry->Attach(device, onThisMachine, ownModel)))
        return;
    // The entry and its clients hold each other until it is disconnected.
    if (!core_->AppendServer(device, entry)) {
        entry->Disconnect();
        return;
    }
    for (RemoteRequest* request : core_->Pending())
        request->AddServer(entry.Get());
}

// Works in two steps: under the core's lock each pending request gives up the server and names
// whom to tell, and the notices go out after the unlock. The targets hold references, so they stay
// alive until told. The local entry reference likewise puts off the entry's last release until the
// lock is free.
void UpnpManager::RemoveDevice(UpnpDevice* device)
{
    std::vector<std::pair<ComPtr<IServerRemovalTarget>, LONG>> targets;
    ComPtr<IMediaServerEntry> entry;
    {
        CriticalSectionLock hold(core_->Lock());
        entry = core_->EntryOf(device);
        if (!entry)
            return;
        for (RemoteRequest* request : core_->Pending()) {
            ComPtr<IServerRemovalTarget> target;
            LONG index = -1;
            request->RemoveServer(entry.Get(), target.GetAddressOf(), &index);
            if (target)
                targets.emplace_back(std::move(target), index);
        }
        // Done after the requests were asked, so they still see a connected entry when they look
        // up their record.
        entry->Disconnect();
        core_->RemoveDevice(device);
    }
    for (const auto& [target, index] : targets)
        target->ServerRemoved(index);
}
