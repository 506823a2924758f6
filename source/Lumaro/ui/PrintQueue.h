#pragma once
// The print queue: pictures printed on the default printer one at a time, on a
// worker of their own at the lowest priority.
//
// A picture prints on one page, in landscape unless the page or the picture is not
// wider than high, centred and as large as the page allows but never larger than
// its natural size at 96 dots per inch. A picture that cannot be opened or has no
// size, a missing default printer and a failed print end the job without a word to
// the user (the trace log has the reason).
#include "Lumaro/library/JobQueue.h"

#include <atomic>
#include <string>

struct PrintJob {
    std::atomic<bool> cancelled{false};
    // A file, or an "http:" or "https:" address fetched with a GET.
    std::wstring picturePath;
    std::wstring documentTitle;
};

using PrintQueue = JobQueue<PrintJob>;

// Prints the job's picture: S_OK once the printer took it, S_FALSE when the job
// ended without printing.
HRESULT PrintPictureNow(const PrintJob& job);

// The print queue's owner: runs each job with PrintPictureNow.
class PrintJobHandler : public PrintQueue::Owner {
public:
    HRESULT RunJob(PrintJob& job, std::mutex& queueLock) override;
};

// Queues a job for the picture with the title (null texts count as empty): S_OK, or
// E_OUTOFMEMORY when the queue cannot grow.
HRESULT PrintPicture(PrintQueue& queue, const wchar_t* title, const wchar_t* path);
