#pragma once
// The process-wide pool of SOAP worker threads: response parses, their DIDL-Lite Result
// parses and web-service requests run on it.
//
// Up to eight workers serve top-level submissions; when all eight are busy a job waits in
// a first-in, first-out queue and the next worker to finish takes it, so Submit never
// blocks its caller (the event-chain thread that feeds the response pipes submits too).
// A submission made from a pool worker runs at once, on an idle worker or on an extra
// thread that ends with its job, so that a parse waiting for its Result job never waits
// behind other jobs. Every job that Submit accepted runs exactly once; the pool never
// owns jobs.
#include "platform/com/HResult.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/kernel/Handle.h"

#include <deque>
#include <memory>
#include <vector>

class SoapJob {
public:
    virtual void Run() = 0;

protected:
    ~SoapJob() = default;
};

class SoapWorkerPool {
public:
    static constexpr std::size_t MaxWorkers = 8;

    // The process's pool.
    static SoapWorkerPool& Instance();

    SoapWorkerPool();
    // Shuts down without pumping.
    ~SoapWorkerPool();
    SoapWorkerPool(const SoapWorkerPool&) = delete;
    SoapWorkerPool& operator=(const SoapWorkerPool&) = delete;

    // Runs the job on a worker and then signals done (which may be null). S_OK; E_FAIL
    // while a shutdown is in progress; E_OUTOFMEMORY when no thread can be started for
    // a job that must run at once.
    HRESULT Submit(SoapJob* job, HANDLE done);
    // Stops every worker after the queued jobs have run and waits for their threads; with
    // pump set the wait keeps delivering the messages other threads send to this thread's
    // windows. Submissions made meanwhile get E_FAIL. The pool takes jobs again afterwards.
    void Shutdown(bool pump);
    // Worker threads alive now, for tests and figures.
    std::size_t WorkerCount();

private:
    struct Worker;
    struct QueuedJob {
        SoapJob* job;
        HANDLE done;
    };

    static DWORD WorkerMain(void* parameter);
    void WorkerLoop(Worker& worker);
    // The worker's next job: the one given to it, else (for a regular worker) the queue's
    // head. Called under the lock; false when there is none.
    bool TakeJob(Worker& worker, QueuedJob& next);
    HRESULT StartWorker(bool extra, Worker** started);
    // Drops the records of workers whose threads have ended (extras after their job).
    void ReapEndedExtras();

    CriticalSection lock_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::deque<QueuedJob> queue_;
    bool closing_ = false;
};
