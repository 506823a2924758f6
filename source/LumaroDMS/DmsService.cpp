#include "LumaroDMS/DmsService.h"

#include "common/ProgramNames.h"
#include "common/TraceLog.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/window/Messages.h"

DmsService::DmsService() : DmsService(MediaServer::Options{})
{}

DmsService::DmsService(MediaServer::Options options)
        : ServiceHost(ProgramName::MediaServer, [](const wchar_t* line) { GetTraceLog().Info(line); }),
          server_(std::move(options))
{}

HRESULT DmsService::PreMessageLoop()
{
    serviceThread_ = GetCurrentThreadId();
    bool stopped = false;
    const HRESULT hr = server_.Start(&stopped);
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"DMS failed to start");
        return hr;
    }
    return stopped ? E_FAIL : S_OK;
}

void DmsService::PostMessageLoop()
{
    server_.Stop();
}

void DmsService::OnStop()
{
    // The server sees the stop before anyone sees it pending: a start that is still
    // building the device then never runs it.
    SetEvent(server_.StopEvent());
    ReportStatus(SERVICE_STOP_PENDING);
    PostThreadMessageW(serviceThread_, WM_QUIT, 0, 0);
}

void DmsService::OnShutdown()
{
    SetEvent(server_.StopEvent());
}
