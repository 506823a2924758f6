/*
 * Fetches files over HTTP on a background queue. QueueDownload gives a job its id and hands it to
 * the queue, which runs it through RunJob and RunDownloadJob. There one DownloadSink takes the
 * body, the progress and the question whether to stop, so a failed write or a cancelled job ends
 * the transfer. The job's atomic cancelled and progress members carry the request and the
 * percentage between threads.
 */
#include "Lumaro/library/DownloadQueue.h"

#include "common/TraceLog.h"
#include "common/http/HttpClient.h"
#include "platform/com/ComObject.h"
#include "platform/com/UniqueFd.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The body's way into the target file. The first failed write is kept and stops the
// transfer through the cancel check, as does the job's own cancel flag.
class DownloadSink final : public ComObject<ISequentialStream>, public CancelCheck, public ProgressCallback {
public:
    DownloadSink(DownloadJob& job, UniqueFd file) : job_(job), file_(std::move(file)) {}

    HRESULT WriteResult() const { return writeResult_; }

    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }

    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override
    {
        const auto* bytes = static_cast<const char*>(buffer);
        ULONG done = 0;
        // A write may take just part of the bytes, so the loop goes on from where it stopped; an
        // interrupted call is retried and a count of 0 is treated as a full disk. After an error,
        // later calls write nothing and give the same error.
        while (SUCCEEDED(writeResult_) && done < size) {
            ssize_t count = ::write(file_.Get(), bytes + done, size - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                writeResult_ = HRESULT_FROM_WIN32(count < 0 ? Win32ErrorFromErrno(errno) : ERROR_DISK_FULL);
            else
                done += static_cast<ULONG>(count);
        }
        if (written)
            *written = done;
        return writeResult_;
    }

    BOOL ShouldStop() override { return job_.cancelled || FAILED(writeResult_); }

    void OnProgress(LONG percent) override { job_.progress = percent; }

    HRESULT Close()
    {
        // Release gives up the descriptor so that the destructor does not close it a second time.
        // An error from close counts only when no write failed before it, which keeps the first
        // cause.
        if (::close(file_.Release()) != 0 && SUCCEEDED(writeResult_))
            writeResult_ = HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno));
        return writeResult_;
    }

private:
    DownloadJob& job_;
    UniqueFd file_;
    HRESULT writeResult_ = S_OK;
};

} // namespace

HRESULT RunDownloadJob(DownloadJob& job)
{
    const std::string path = WideToUtf8(job.targetPath);
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file)
        return HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno));
    ComPtr<DownloadSink> sink = MakeComObject<DownloadSink>(job, std::move(file));
    if (!sink)
        return E_OUTOFMEMORY;
    HRESULT hr = HttpGetStream(job.url.c_str(), false, nullptr, 0, nullptr, nullptr, sink.Get(), sink.Get(), nullptr,
                               sink.Get(), nullptr);
    // The result is chosen in order: a write or close error, then E_ABORT for a cancelled job,
    // then the transfer's own result. A write error comes first because it is what made the
    // transfer stop.
    const HRESULT closed = sink->Close();
    if (FAILED(closed))
        hr = closed;
    else if (job.cancelled)
        hr = E_ABORT;
    if (FAILED(hr))
        ::unlink(path.c_str());
    return hr;
}

HRESULT DownloadQueue::QueueDownload(const std::wstring& url, const std::wstring& targetPath, LONGLONG* jobId)
{
    if (!jobId)
        return E_POINTER;
    auto job = std::make_unique<DownloadJob>();
    job->url = url;
    job->targetPath = targetPath;
    // Counting starts at 1, which leaves 0 free to mean any running job in GetDownloadState. The
    // id is handed out before the move, after which job is empty.
    job->id = ++lastId_;
    *jobId = job->id;
    return queue_.Add(std::move(job));
}

LONG DownloadQueue::GetDownloadState(LONGLONG jobId) const
{
    return queue_.ReadRunning([jobId](const DownloadJob* running) {
        if (!running || (jobId != 0 && running->id != jobId))
            return LONG{-1};
        return running->progress.load();
    });
}

HRESULT DownloadQueue::CancelDownload(LONGLONG jobId)
{
    queue_.CancelWhere([jobId](const DownloadJob& job) { return job.id == jobId; });
    return S_OK;
}

HRESULT DownloadQueue::RunJob(DownloadJob& job, std::mutex&)
{
    HRESULT hr = RunDownloadJob(job);
    GetTraceLog().Error1(hr, L"Download failed", job.url.c_str());
    return hr;
}
