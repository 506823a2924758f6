#pragma once
// Runs a program as a service in the foreground. The host publishes the status in
// the runtime folder, takes the service's lock (a second instance of one name
// exits at once without touching the first), and runs the program's hooks on the
// calling thread: PreMessageLoop; when it returns S_OK, "Service started",
// SERVICE_RUNNING and RunMessageLoop; then PostMessageLoop, whatever
// PreMessageLoop returned, so that threads a stopped or failed start left
// running are ended before the status becomes SERVICE_STOPPED (exit code 0, or
// PreMessageLoop's failure).
//
// The calling thread has its message queue before PreMessageLoop runs. Controls
// reach Handler on the host's control thread: SIGTERM and SIGINT as the stop
// control (they are blocked in every thread and taken only there), other codes
// from the manager side over the control socket. Call Run before starting any
// thread other than through CreateThread, so that no thread takes those signals.
// Stop and shutdown are accepted while the service starts or runs; nothing once
// it stops.
#include "platform/com/UniqueFd.h"
#include "platform/kernel/Handle.h"
#include "platform/service/ServiceControlChannel.h"
#include "platform/service/ServicePublication.h"
#include "platform/service/ServiceTypes.h"

#include <functional>
#include <mutex>
#include <string>

class ServiceHost {
public:
    // Receives the host's own event lines; they also go to standard error.
    using LogFunction = std::function<void(const wchar_t* line)>;

    ServiceHost(std::wstring name, LogFunction log);
    virtual ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    // Runs the service to its end; the process exit code: 0 when the service's
    // exit code is 0, else 1.
    int Run();
    // The exit code of the final status.
    DWORD ExitCode() const { return exitCode_; }
    const std::wstring& Name() const { return name_; }

    // From any thread. Pending states raise the checkpoint, the others reset it to 0.
    void ReportStatus(DWORD state, DWORD waitHint = 0);
    void LogEvent(const wchar_t* text);

protected:
    virtual HRESULT PreMessageLoop() = 0;
    // GetMessageW and DispatchMessageW until WM_QUIT.
    virtual void RunMessageLoop();
    virtual void PostMessageLoop() = 0;
    // SERVICE_CONTROL_STOP: OnStop; SERVICE_CONTROL_SHUTDOWN: OnShutdown; pause,
    // continue and interrogate: nothing; any other code: "Bad service request".
    virtual void Handler(DWORD control);
    virtual void OnStop() {}
    virtual void OnShutdown() {}

private:
    static DWORD ControlThread(void* host);
    bool StartControlThread();
    void StopControlThread();
    void ServeControls();
    void ServeRequest();
    bool Accepts(DWORD control);
    void TellStarter();
    void Finish(DWORD exitCode);

    const std::wstring name_;
    const LogFunction log_;
    ServiceLock lock_;
    ControlListener listener_;
    UniqueFd stopSignals_;
    UniqueFd controlThreadStop_;
    UniqueHandle controlThread_;
    std::mutex statusLock_;
    SERVICE_STATUS_PROCESS status_{};
    DWORD exitCode_ = 0;
};
