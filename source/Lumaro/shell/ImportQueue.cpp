/*
 * Runs a background thread that counts the queue's entries for its own session and, when there are
 * some, starts a scanner process and waits for it. Start makes the stop event and the process
 * starter before the thread that uses them; Stop sets the event, joins, and then drops the
 * starter. The event cuts short both the wait for a scanner and the idle pause. The session is
 * shared with other threads under its lock, while the scanner handle belongs to the thread until
 * the join, after which WaitForScanner may use it.
 */
#include "Lumaro/shell/ImportQueue.h"

#include "common/TraceLog.h"
#include "common/UpnpValue.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>

#include <cerrno>

namespace {

constexpr std::chrono::milliseconds kIdlePause{1000};

GUID NewSessionId()
{
    GUID session{};
    CoCreateGuid(&session);
    return session;
}

}

ImportQueue::~ImportQueue()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    Stop();
}

HRESULT ImportQueue::Start(std::wstring programFolder, std::wstring dataFolder)
{
    // Stays true until Stop joins, even if the thread has already ended because the queue could
    // not be opened.
    if (thread_.joinable())
        return E_UNEXPECTED;
    programFolder_ = std::move(programFolder);
    dataFolder_ = std::move(dataFolder);
    stopEvent_ = LocalEvent::Create(true, false);
    if (!stopEvent_)
        return E_FAIL;
    starter_ = std::make_unique<ProcessStarter>();
    thread_ = std::thread(&ImportQueue::ThreadProc, this);
    return S_OK;
}

void ImportQueue::Stop()
{
    if (!thread_.joinable())
        return;
    stopEvent_->Set();
    thread_.join();
    // Only after the join, since RunScanner starts scanners through it.
    starter_.reset();
}

GUID ImportQueue::Session() const
{
    std::lock_guard lock(sessionLock_);
    return session_;
}

int ImportQueue::WaitForScanner(std::chrono::milliseconds limit)
{
    if (thread_.joinable() || !scanner_)
        return 0;
    const int exitCode = scanner_->Wait(limit);
    // -1 keeps the scanner for another wait; once an end has been reported, later calls return 0.
    if (exitCode != -1)
        scanner_.reset();
    return exitCode;
}

std::vector<std::string> ImportQueue::ScannerCommandLine(const std::wstring& programFolder, const GUID& session)
{
    return {WideToUtf8(programFolder + L"LumaroMediaScan"), WideToUtf8(UpnpValue::FormatGuid(session))};
}

void ImportQueue::ThreadProc()
{
    // The scanner is started by the starter's thread, so it does not inherit this policy.
    const sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    RunScanner();
}

void ImportQueue::RunScanner()
{
    if (FAILED(OpenFileQueue(dataFolder_ + L"ImportQueue", &queue_)))
        return;
    const GUID session = NewSessionId();
    queue_->SetSession(session);
    {
        std::lock_guard lock(sessionLock_);
        session_ = session;
    }
    LONG count = 0;
    while (SUCCEEDED(queue_->GetCount(session, &count))) {
        if (count > 0) {
            if (scanner_)
                scanner_->HasEnded();
            // In a process group of its own: the scanner ends by its session, never by the
            // terminal's Ctrl-C meant for its starter, which would cut a file's import short.
            scanner_ =
                starter_->Start(ScannerCommandLine(programFolder_, session), StartedProcess::Streams::SharedOwnGroup);
            if (scanner_) {
                WaitForStop(scanner_.get(), std::chrono::milliseconds::max());
                if (scanner_->HasEnded())
                    scanner_.reset();
            } else {
                GetTraceLog().Error1(HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno)), L"Failed to start ",
                                     (programFolder_ + L"LumaroMediaScan").c_str());
                // Pausing here retries about once a second instead of spinning while the scanner
                // cannot be started.
                WaitForStop(nullptr, kIdlePause);
            }
        } else {
            WaitForStop(nullptr, kIdlePause);
        }
        if (IsStopping())
            break;
    }
    const GUID next = NewSessionId();
    // Reached after a stop and after a failed count alike. The published session changes only if
    // the queue accepted the new one.
    if (SUCCEEDED(queue_->ReplaceSession(session, next))) {
        std::lock_guard lock(sessionLock_);
        session_ = next;
    }
}

bool ImportQueue::WaitForStop(StartedProcess* scanner, std::chrono::milliseconds limit)
{
    // poll ignores a negative descriptor, so -1 leaves only the stop event to wait for.
    pollfd waits[2] = {{stopEvent_->WaitDescriptor(), POLLIN, 0},
                       {scanner != nullptr ? scanner->EndDescriptor() : -1, POLLIN, 0}};
    int timeout = limit == std::chrono::milliseconds::max() ? -1 : static_cast<int>(limit.count());
    // Without a pidfd the scanner's end is looked for once per idle pause.
    if (scanner != nullptr && scanner->EndDescriptor() < 0)
        timeout = static_cast<int>(kIdlePause.count());
    for (;;) {
        if (poll(waits, 2, timeout) < 0 && errno == EINTR)
            continue;
        // Checked first, so a stop wins when the scanner ends at the same moment.
        if (IsStopping())
            return true;
        if (scanner == nullptr || scanner->HasEnded())
            return false;
    }
}

bool ImportQueue::IsStopping() const
{
    pollfd stop{stopEvent_->WaitDescriptor(), POLLIN, 0};
    // A zero timeout only looks and leaves the event set, so later checks see the same stop.
    return poll(&stop, 1, 0) > 0;
}
