/*
 * Takes a service from its lock to its final status on two threads. The thread in Run does the
 * start, the message loop and the cleanup, while the control thread sits in ServeControls and
 * turns signals and socket requests into Handler calls. They share the status record under
 * statusLock_, and a running control thread is joined before the final status is written. A
 * derived class therefore has its loop hooks called on Run's thread, but Handler, OnStop and
 * OnShutdown on the control thread.
 */
#include "platform/service/ServiceHost.h"

#include "platform/kernel/LocalEvent.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

bool IsPending(DWORD state)
{
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_CONTINUE_PENDING
        || state == SERVICE_PAUSE_PENDING;
}

}

ServiceHost::ServiceHost(std::wstring name, LogFunction log) : name_(std::move(name)), log_(std::move(log))
{
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status_.dwCurrentState = SERVICE_STOPPED;
    status_.dwProcessId = static_cast<DWORD>(getpid());
}

ServiceHost::~ServiceHost() = default;

void ServiceHost::LogEvent(const wchar_t* text)
{
    if (log_)
        log_(text);
    std::fprintf(stderr, "%s: %s\n", WideToUtf8(name_).c_str(), WideToUtf8(text).c_str());
}

void ServiceHost::ReportStatus(DWORD state, DWORD waitHint)
{
    std::lock_guard guard(statusLock_);
    status_.dwCurrentState = state;
    status_.dwWaitHint = waitHint;
    // Two start-pending reports in a row give checkpoints 1 and 2, and the running report then
    // gives 0.
    status_.dwCheckPoint = IsPending(state) ? status_.dwCheckPoint + 1 : 0;
    status_.dwControlsAccepted =
        state == SERVICE_START_PENDING || state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    // Written while the lock is held, so that records are published in the order of the reports.
    WriteServiceStatus(name_, status_);
}

int ServiceHost::Run()
{
    const sigset_t stopSignals = StopSignals();
    // New threads inherit this mask, so blocking before the control thread exists leaves these
    // signals to the signalfd.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (!IsValidServiceName(name_) || !CreateServiceFolder(name_)) {
        LogEvent(L"The service folder cannot be made");
        exitCode_ = ERROR_INVALID_NAME;
        return 1;
    }
    // The lock comes before the first report and before Listen, which removes the socket file: a
    // second instance must reach neither.
    if (!lock_.Acquire(name_)) {
        LogEvent(L"The service is already running");
        exitCode_ = ERROR_SERVICE_ALREADY_RUNNING;
        return 1;
    }
    // A stop during the start posts WM_QUIT to this thread, which must find its queue.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    ReportStatus(SERVICE_START_PENDING);
    if (!listener_.Listen(name_) || !StartControlThread()) {
        LogEvent(L"The service cannot take controls");
        Finish(GetLastError());
        return 1;
    }
    // The starter may send a control as soon as it is told, so the status must be published and
    // the control thread started by now.
    TellStarter();

    const HRESULT started = PreMessageLoop();
    if (started == S_OK) {
        LogEvent(L"Service started");
        ReportStatus(SERVICE_RUNNING);
        RunMessageLoop();
    }
    PostMessageLoop();
    StopControlThread();
    Finish(FAILED(started) ? static_cast<DWORD>(started) : 0);
    return exitCode_ == 0 ? 0 : 1;
}

// Publishes the stopped status before letting go of the lock. IsHeldByRunningInstance relies on
// that order: a held lock with a stopped record means the instance is about to leave. The inner
// block ends before ReportStatus, which takes the same non-recursive mutex.
void ServiceHost::Finish(DWORD exitCode)
{
    exitCode_ = exitCode;
    {
        std::lock_guard guard(statusLock_);
        status_.dwWin32ExitCode = exitCode;
    }
    ReportStatus(SERVICE_STOPPED);
    lock_.Release();
}

void ServiceHost::RunMessageLoop()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void ServiceHost::Handler(DWORD control)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
        OnStop();
        break;
    case SERVICE_CONTROL_SHUTDOWN:
        OnShutdown();
        break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_INTERROGATE:
        break;
    default:
        LogEvent(L"Bad service request");
        break;
    }
}

void ServiceHost::TellStarter()
{
    const char* ready = std::getenv(ReadyVariable);
    if (ready == nullptr)
        return;
    const int descriptor = std::atoi(ready);
    // Programs started by this service would otherwise inherit the variable and take the number
    // for a descriptor of their own.
    unsetenv(ReadyVariable);
    // atoi gives 0 for text that is no number, so this test also keeps the standard streams from
    // being written to and closed.
    if (descriptor <= 2)
        return;
    const char byte = 1;
    while (write(descriptor, &byte, 1) < 0 && errno == EINTR) {
    }
    close(descriptor);
}

bool ServiceHost::StartControlThread()
{
    const sigset_t stopSignals = StopSignals();
    stopSignals_.Reset(signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));
    controlThreadStop_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopSignals_ || !controlThreadStop_) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    controlThread_.Reset(CreateThread(nullptr, 0, ControlThread, this, 0, nullptr));
    return static_cast<bool>(controlThread_);
}

// The thread must have ended before the listener closes, because ServeControls polls the
// listener's descriptor.
void ServiceHost::StopControlThread()
{
    SignalDescriptor(controlThreadStop_.Get());
    WaitForSingleObject(controlThread_.Get(), INFINITE);
    controlThread_.Reset();
    listener_.Close();
}

DWORD ServiceHost::ControlThread(void* host)
{
    static_cast<ServiceHost*>(host)->ServeControls();
    return 0;
}

// While the service starts or runs, codes other than stop and shutdown pass here, unknown ones
// included; Handler sorts them out.
bool ServiceHost::Accepts(DWORD control)
{
    std::lock_guard guard(statusLock_);
    const DWORD state = status_.dwCurrentState;
    if (state != SERVICE_START_PENDING && state != SERVICE_RUNNING)
        return false;
    if (control == SERVICE_CONTROL_STOP)
        return (status_.dwControlsAccepted & SERVICE_ACCEPT_STOP) != 0;
    if (control == SERVICE_CONTROL_SHUTDOWN)
        return (status_.dwControlsAccepted & SERVICE_ACCEPT_SHUTDOWN) != 0;
    return true;
}

void ServiceHost::ServeControls()
{
    for (;;) {
        pollfd waits[3] = {{controlThreadStop_.Get(), POLLIN, 0},
                           {stopSignals_.Get(), POLLIN, 0},
                           {listener_.Descriptor(), POLLIN, 0}};
        if (poll(waits, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested first, so a round that sees the stop event takes no more signals or requests.
        if ((waits[0].revents & POLLIN) != 0)
            return;
        if ((waits[1].revents & POLLIN) != 0) {
            signalfd_siginfo signal;
            // The descriptor does not block, so the loop takes what is queued and ends when a read
            // finds nothing.
            while (read(stopSignals_.Get(), &signal, sizeof signal) == static_cast<ssize_t>(sizeof signal)) {
                if (Accepts(SERVICE_CONTROL_STOP))
                    Handler(SERVICE_CONTROL_STOP);
            }
        }
        // One client is served per round; poll reports the descriptor again while others wait.
        if ((waits[2].revents & POLLIN) != 0)
            ServeRequest();
    }
}

void ServiceHost::ServeRequest()
{
    ControlListener::Request request;
    if (!listener_.Accept(&request))
        return;
    if (request.peer != 0 && request.peer != geteuid()) {
        ControlListener::Answer(request, ERROR_ACCESS_DENIED);
        return;
    }
    if (!Accepts(request.control)) {
        ControlListener::Answer(request, ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
        return;
    }
    Handler(request.control);
    ControlListener::Answer(request, ERROR_SUCCESS);
}
