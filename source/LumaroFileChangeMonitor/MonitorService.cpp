#include "LumaroFileChangeMonitor/MonitorService.h"

#include "common/ProgramNames.h"
#include "common/TraceLog.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/window/Messages.h"

namespace {

// How long the stop may take: the worker ends its current step and every drive watch
// confirms its stop (up to 5 s each). A client that waits for the stop (the install
// action's restart) goes by this hint; with none it gives up after one look.
constexpr DWORD kStopWaitHint = 10000;

}

MonitorService::MonitorService(FileChangeMonitor::Options options)
        : ServiceHost(ProgramName::FileChangeMonitor, [](const wchar_t* line) { GetTraceLog().Info(line); }),
          monitor_(std::move(options))
{}

HRESULT MonitorService::PreMessageLoop()
{
    serviceThread_ = GetCurrentThreadId();
    bool stopRequested = false;
    const HRESULT hr = monitor_.Start(&stopRequested);
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"FileChangeMonitor failed to start");
        return hr;
    }
    return stopRequested ? E_FAIL : S_OK;
}

void MonitorService::PostMessageLoop()
{
    monitor_.Shutdown();
}

void MonitorService::OnStop()
{
    ReportStatus(SERVICE_STOP_PENDING, kStopWaitHint);
    PostThreadMessageW(serviceThread_, WM_QUIT, 0, 0);
    SetEvent(monitor_.StopEvent());
}

void MonitorService::OnShutdown()
{
    SetEvent(monitor_.StopEvent());
}
