#pragma once
// Files fetched over HTTP in the background, one at a time in the order queued, on the
// download work queue. A job writes its target file (created or emptied first) with the
// body as it arrives. A job that fails to write, or is cancelled, ends at once and
// deletes its incomplete file; its result is the write error or E_ABORT.
#include "Lumaro/library/JobQueue.h"

#include <atomic>
#include <string>

struct DownloadJob {
    std::atomic<bool> cancelled{false};
    std::wstring url;
    std::wstring targetPath;
    LONGLONG id = 0;
    // The share of the body received, 0 to 100.
    std::atomic<LONG> progress{0};
};

// Fetches the job's URL into its target file and gives the result.
HRESULT RunDownloadJob(DownloadJob& job);

class DownloadQueue final : private JobQueue<DownloadJob>::Owner {
public:
    DownloadQueue() = default;
    ~DownloadQueue() override { queue_.Stop(); }

    JobQueue<DownloadJob>& Queue() { return queue_; }

    // Queues a download; ids count up from 1.
    HRESULT QueueDownload(const std::wstring& url, const std::wstring& targetPath, LONGLONG* jobId);
    // The running job's progress when its id is jobId or jobId is 0; -1 when no job runs
    // or another one does.
    LONG GetDownloadState(LONGLONG jobId) const;
    // Drops the pending jobs with that id and cancels the running one when it has it.
    HRESULT CancelDownload(LONGLONG jobId);

private:
    HRESULT RunJob(DownloadJob& job, std::mutex& queueLock) override;

    std::atomic<LONGLONG> lastId_{0};
    JobQueue<DownloadJob> queue_{*this};
};
