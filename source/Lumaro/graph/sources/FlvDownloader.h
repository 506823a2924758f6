#pragma once
// The download thread of the FLV HTTP source: it fetches one whole response at a
// time into an unnamed temporary file, walking the FLV tags as the pieces arrive, and
// serves positioned reads of what has arrived. A restart replaces the download and
// its file; the file disappears with its last descriptor.
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// Creates a file in the temporary folder ($TMPDIR, else P_tmpdir) that no name reaches:
// O_TMPFILE where the file system offers it, else a "flv" file unlinked at once. The
// writer may read and write, the reader only reads; false when either cannot be made.
bool CreateDownloadFile(UniqueFd* writer, UniqueFd* reader);

class FlvDownloader {
public:
    // The abort flag ends any download and every later read.
    explicit FlvDownloader(const std::atomic<bool>& abort) : abort_(abort) {}
    // Ends the download and waits for the thread.
    ~FlvDownloader();
    FlvDownloader(const FlvDownloader&) = delete;
    FlvDownloader& operator=(const FlvDownloader&) = delete;

    void SetTotalLength(LONG milliseconds);
    LONG TotalLength() const;
    // Ends the running download, starts one of the URL and returns once its request
    // was answered or failed. The first call starts the thread.
    void Restart(const std::string& url);

    // E_FAIL beyond the bytes downloaded.
    HRESULT SetPointer(LONGLONG position);
    // At the read position; a short count where the downloaded bytes end, E_FAIL when
    // nothing could be read.
    HRESULT Read(BYTE* buffer, DWORD count, DWORD* countRead);
    // The bytes downloaded; *done tells whether the download has ended.
    LONGLONG BytesDownloaded(bool* done) const;
    LONG DownloadedTime() const;
    HRESULT CheckAvailable(LONGLONG position) const;

private:
    void Run();
    void Download(const std::string& url);
    bool ShouldStop() const { return stop_ || cancel_ || abort_; }

    const std::atomic<bool>& abort_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::thread thread_;
    std::string url_;
    bool workPending_ = false;
    bool acknowledged_ = false;
    std::atomic<bool> stop_{false};
    // Ends the running download when a restart comes.
    std::atomic<bool> cancel_{false};
    LONG totalLength_ = 0;
    std::uint64_t bytesDownloaded_ = 0;
    LONGLONG readPosition_ = 0;
    bool done_ = false;
    LONG downloadedTime_ = 0;
    UniqueFd writer_;
    UniqueFd reader_;
};
