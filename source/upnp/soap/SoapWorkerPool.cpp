/*
 * Runs jobs on threads that each sleep on their own wake event and share one queue. Submit gives a
 * job to an idle regular worker, starts a thread for it or queues it; WorkerLoop then takes jobs
 * until none is left. The worker records, the queue and closing_ are guarded by lock_, while jobs
 * run outside it so that they can submit further jobs. Shutdown marks and wakes the workers, waits
 * for their threads and only then destroys the records.
 */
#include "upnp/soap/SoapWorkerPool.h"

#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "upnp/soap/WorkerShutdownWait.h"

#include <algorithm>
#include <new>

struct SoapWorkerPool::Worker {
    SoapWorkerPool* pool = nullptr;
    UniqueHandle wake;
    UniqueHandle thread;
    SoapJob* job = nullptr;
    HANDLE done = nullptr;
    bool idle = true;
    bool stop = false;
    // Started for a nested submission while every worker was busy: ends with its job.
    bool extra = false;
    // Set under the lock just before the thread returns, so the thread may still be running for a
    // moment afterwards.
    bool ended = false;
};

namespace {
// The pool worker running on this thread, so that a nested submission is recognised.
thread_local bool onPoolWorker = false;
}

SoapWorkerPool& SoapWorkerPool::Instance()
{
    static SoapWorkerPool pool;
    return pool;
}

SoapWorkerPool::SoapWorkerPool() = default;

SoapWorkerPool::~SoapWorkerPool()
{
    Shutdown(false);
}

HRESULT SoapWorkerPool::StartWorker(bool extra, Worker** started)
{
    std::unique_ptr<Worker> worker(new (std::nothrow) Worker);
    if (!worker)
        return E_OUTOFMEMORY;
    worker->pool = this;
    worker->extra = extra;
    // An auto-reset event: a signal set before the new thread reaches its wait is kept, and one
    // wait uses it up.
    worker->wake.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!worker->wake)
        return E_OUTOFMEMORY;
    try {
        // Room is made before the thread exists, so that push_back cannot throw once a thread
        // holds a pointer to this record. Moving the unique_ptr leaves the record's address as it
        // is.
        workers_.reserve(workers_.size() + 1);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    worker->thread.Reset(CreateThread(nullptr, 0, &SoapWorkerPool::WorkerMain, worker.get(), 0, nullptr));
    if (!worker->thread)
        return E_OUTOFMEMORY;
    *started = worker.get();
    workers_.push_back(std::move(worker));
    return S_OK;
}

void SoapWorkerPool::ReapEndedExtras()
{
    std::erase_if(workers_, [](const std::unique_ptr<Worker>& worker) {
        // The wait with a zero timeout confirms that the thread has really exited, without
        // blocking while the lock is held.
        return worker->ended && WaitForSingleObject(worker->thread.Get(), 0) == WAIT_OBJECT_0;
    });
}

HRESULT SoapWorkerPool::Submit(SoapJob* job, HANDLE done)
{
    if (!job)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    if (closing_)
        return E_FAIL;
    ReapEndedExtras();
    Worker* chosen = nullptr;
    for (const std::unique_ptr<Worker>& worker : workers_) {
        // An extra worker is passed over even when idle, because it ends after its one job.
        if (worker->idle && !worker->extra) {
            chosen = worker.get();
            break;
        }
    }
    if (!chosen) {
        std::size_t regular = std::count_if(workers_.begin(), workers_.end(),
                                            [](const std::unique_ptr<Worker>& worker) { return !worker->extra; });
        // With 3 regular workers, all busy, a fourth is started. With 8, a job from outside the
        // pool is queued, while one from a pool worker gets an extra thread.
        if (regular < MaxWorkers || onPoolWorker) {
            HRESULT hr = StartWorker(regular >= MaxWorkers, &chosen);
            // A failed start is tolerated when other regular workers exist, since one of them will
            // reach the queue. With none, nobody would; and a nested job must not queue, because
            // its submitter may be waiting for it.
            if (FAILED(hr) && (onPoolWorker || regular == 0))
                return hr;
        }
    }
    if (!chosen) {
        try {
            queue_.push_back(QueuedJob{job, done});
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    chosen->idle = false;
    chosen->job = job;
    chosen->done = done;
    // Signalled last, once the job fields are filled in.
    SetEvent(chosen->wake.Get());
    return S_OK;
}

DWORD SoapWorkerPool::WorkerMain(void* parameter)
{
    Worker& worker = *static_cast<Worker*>(parameter);
    onPoolWorker = true;
    worker.pool->WorkerLoop(worker);
    return 0;
}

bool SoapWorkerPool::TakeJob(Worker& worker, QueuedJob& next)
{
    if (worker.job) {
        next = QueuedJob{worker.job, worker.done};
        worker.job = nullptr;
        worker.done = nullptr;
        return true;
    }
    if (!worker.extra && !queue_.empty()) {
        next = queue_.front();
        queue_.pop_front();
        worker.idle = false;
        return true;
    }
    return false;
}

void SoapWorkerPool::WorkerLoop(Worker& worker)
{
    for (;;) {
        if (WaitForSingleObject(worker.wake.Get(), INFINITE) != WAIT_OBJECT_0)
            break;
        QueuedJob next{};
        for (;;) {
            {
                CriticalSectionLock hold(lock_);
                if (!TakeJob(worker, next)) {
                    // Set in the same locked step that found no work, so a submission either sees
                    // this worker idle or has queued its job where TakeJob finds it.
                    worker.idle = true;
                    // Tested only when no job is left, which is why queued jobs still run during a
                    // shutdown.
                    if (worker.stop || worker.extra) {
                        worker.ended = true;
                        return;
                    }
                    break;
                }
            }
            next.job->Run();
            // The job may have destroyed itself in Run, as a UpnpAction does on releasing its last
            // holder, so only the copied handle is used here.
            if (next.done)
                SetEvent(next.done);
        }
    }
    CriticalSectionLock hold(lock_);
    worker.ended = true;
}

void SoapWorkerPool::Shutdown(bool pump)
{
    std::vector<HANDLE> threads;
    {
        CriticalSectionLock hold(lock_);
        closing_ = true;
        for (const std::unique_ptr<Worker>& worker : workers_) {
            worker->stop = true;
            SetEvent(worker->wake.Get());
            threads.push_back(worker->thread.Get());
        }
    }
    // Waits without the lock, which the workers need to take their remaining jobs and to end.
    // closing_ keeps Submit from adding threads that this list would lack.
    WaitForWorkerThreads(threads, pump);
    CriticalSectionLock hold(lock_);
    workers_.clear();
    closing_ = false;
}

std::size_t SoapWorkerPool::WorkerCount()
{
    CriticalSectionLock hold(lock_);
    ReapEndedExtras();
    return workers_.size();
}
