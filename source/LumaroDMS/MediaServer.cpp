#include "LumaroDMS/MediaServer.h"

#include "common/Folders.h"
#include "common/TraceLog.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

MediaServer::MediaServer() : MediaServer(Options{})
{}

MediaServer::MediaServer(Options options)
        : options_(options),
          readyEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{}

MediaServer::~MediaServer()
{
    Stop();
}

HRESULT MediaServer::Start(bool* stopped)
{
    *stopped = false;
    dataFolder_ = GetCommonDataFolder();
    serverThread_.Reset(CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
    if (!serverThread_)
        return HRESULT_FROM_WIN32(GetLastError());
    const HANDLE waits[] = {serverThread_.Get(), readyEvent_.Get(), stopEvent_.Get()};
    switch (WaitForMultipleObjects(3, waits, FALSE, INFINITE)) {
    case WAIT_OBJECT_0:
        return FAILED(startResult_.load()) ? startResult_.load() : E_FAIL;
    case WAIT_OBJECT_0 + 1:
        return S_OK;
    case WAIT_OBJECT_0 + 2:
        *stopped = true;
        return S_OK;
    default:
        return HRESULT_FROM_WIN32(GetLastError());
    }
}

void MediaServer::Stop()
{
    {
        std::lock_guard hold(addressLock_);
        stopRequested_ = true;
        if (chain1_)
            chain1_->Stop();
    }
    if (serverThread_) {
        WaitForSingleObject(serverThread_.Get(), INFINITE);
        serverThread_.Reset();
    }
}

bool MediaServer::StopRequested()
{
    std::lock_guard hold(addressLock_);
    return stopRequested_;
}

DWORD MediaServer::ThreadProc(void* server)
{
    auto* self = static_cast<MediaServer*>(server);
    self->startResult_ = self->CreateDevice();
    return 0;
}

HRESULT MediaServer::CreateDevice()
{
    {
        std::lock_guard hold(addressLock_);
        if (stopRequested_)
            return S_OK;
        chain1_ = std::make_unique<EventChain>(*options_.clock);
    }
    SetEvent(readyEvent_.Get());
    chain1_->Run();
    return S_OK;
}
