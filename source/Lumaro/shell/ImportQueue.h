#pragma once
// The main program's import launcher: one thread at idle priority that, while the
// shared file-change queue holds entries for its import session, starts the scanner
// with that session on its command line and waits for it. The scanner is started
// through a starter thread made by Start's caller, so it takes that thread's policy,
// not the idle one, and sets its own lower priority. The thread makes the
// session when it starts and replaces it when it stops, so a scanner still running
// then finds its session gone and ends by itself; the launcher never stops it.
#include "common/FileQueue.h"
#include "platform/com/Guid.h"
#include "platform/kernel/LocalEvent.h"
#include "platform/shell/ProcessStarter.h"
#include "platform/shell/StartedProcess.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ImportQueue {
public:
    ImportQueue() = default;
    ~ImportQueue();
    ImportQueue(const ImportQueue&) = delete;
    ImportQueue& operator=(const ImportQueue&) = delete;

    // The folder that holds "LumaroMediaScan" and the data folder that holds
    // "ImportQueue", each ending in "/". E_UNEXPECTED when already started, E_FAIL
    // when the stop event cannot be made. A queue that cannot be opened ends the
    // thread quietly: no imports run.
    HRESULT Start(std::wstring programFolder, std::wstring dataFolder);
    // Sets the stop event and waits for the thread without limit. The wait for a
    // running scanner is abandoned, the session replaced; the scanner is left running.
    void Stop();

    // The session the thread stored in the queue, or the null GUID before it did.
    GUID Session() const;
    // Waits for a scanner that was running at the stop to end. Its exit code, -1 when
    // it still runs after the limit, 0 when there is none.
    int WaitForScanner(std::chrono::milliseconds limit);

    // The scanner's command line: the program folder + "LumaroMediaScan", then the
    // session as 32 upper-case hexadecimal digits.
    static std::vector<std::string> ScannerCommandLine(const std::wstring& programFolder, const GUID& session);

private:
    void ThreadProc();
    void RunScanner();
    // Waits until the stop event is set (true), or the scanner given ends, or the
    // limit passes (false).
    bool WaitForStop(StartedProcess* scanner, std::chrono::milliseconds limit);
    bool IsStopping() const;

    std::wstring programFolder_;
    std::wstring dataFolder_;
    std::shared_ptr<LocalEvent> stopEvent_;
    std::unique_ptr<ProcessStarter> starter_;
    std::thread thread_;
    FileQueuePtr queue_;
    std::unique_ptr<StartedProcess> scanner_;
    mutable std::mutex sessionLock_;
    GUID session_{};
};
