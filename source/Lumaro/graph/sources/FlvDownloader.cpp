/*
 * Downloads one HTTP response at a time on a worker thread into a nameless temporary file, while
 * other threads read what has arrived. Restart hands a URL to Run and sleeps until Download
 * acknowledges that the request was answered or failed. Download then appends pieces, and Read,
 * SetPointer and CheckAvailable work against the byte count it publishes. The mutex guards the
 * descriptors, counters and handshake flags; the stop, cancel and abort flags are atomic because a
 * transfer polls them without the lock. Restart calls must not overlap, since they share one
 * acknowledged_ flag.
 */
#include "Lumaro/graph/sources/FlvDownloader.h"

#include "Lumaro/graph/sources/FlvTagWalker.h"
#include "platform/http/HttpTransfer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr std::chrono::milliseconds kFlvTransferTimeout{10000};
constexpr size_t kFlvPieceSize = 256;

std::string DownloadFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : P_tmpdir;
}

// Writes all of the bytes; the count written when that fails.
size_t WriteWholePiece(int descriptor, const char* bytes, size_t size)
{
    size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(descriptor, bytes + written, size - written);
        // A signal arriving before anything was written is no failure, so the write is tried
        // again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<size_t>(count);
    }
    return written;
}
}

bool CreateDownloadFile(UniqueFd* writer, UniqueFd* reader)
{
    const std::string folder = DownloadFolder();
    UniqueFd written(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (written) {
        // An unnamed file is opened again through its descriptor's link.
        const std::string link = "/proc/self/fd/" + std::to_string(written.Get());
        // Opening through the link, unlike duplicating the descriptor, gives a separate read-only
        // open file with its own offset.
        UniqueFd read(::open(link.c_str(), O_RDONLY | O_CLOEXEC));
        if (!read)
            return false;
        *writer = std::move(written);
        *reader = std::move(read);
        return true;
    }
    std::string path = folder + "/flvXXXXXX";
    // mkostemp replaces the X characters in path itself, so the second open and the unlink below
    // use the real name. The unlink comes before the check, so no name is left behind when the
    // second open fails.
    written.Reset(::mkostemp(path.data(), O_CLOEXEC));
    if (!written)
        return false;
    UniqueFd read(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ::unlink(path.c_str());
    if (!read)
        return false;
    *writer = std::move(written);
    *reader = std::move(read);
    return true;
}

FlvDownloader::~FlvDownloader()
{
    {
        // Setting stop_ under the lock keeps Run from missing the wake-up between testing its
        // condition and going to sleep.
        std::lock_guard hold(lock_);
        stop_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

void FlvDownloader::SetTotalLength(LONG milliseconds)
{
    std::lock_guard hold(lock_);
    totalLength_ = milliseconds;
}

LONG FlvDownloader::TotalLength() const
{
    std::lock_guard hold(lock_);
    return totalLength_;
}

void FlvDownloader::Restart(const std::string& url)
{
    std::unique_lock hold(lock_);
    // A new thread blocks on the lock until the wait below releases it, by which time the URL and
    // flags are set.
    if (!thread_.joinable())
        thread_ = std::thread([this] { Run(); });
    cancel_ = true;
    url_ = url;
    workPending_ = true;
    acknowledged_ = false;
    changed_.notify_all();
    changed_.wait(hold, [this] { return acknowledged_; });
}

void FlvDownloader::Run()
{
    for (;;) {
        std::string url;
        {
            std::unique_lock hold(lock_);
            changed_.wait(hold, [this] { return workPending_ || stop_; });
            if (stop_) {
                acknowledged_ = true;
                changed_.notify_all();
                return;
            }
            url = url_;
            workPending_ = false;
            // cancel_ is cleared in the same locked step that takes the URL. A Restart coming
            // later sets it again and ends this download, and its workPending_ brings the loop
            // round for the new URL.
            cancel_ = false;
        }
        Download(url);
    }
}

void FlvDownloader::Download(const std::string& url)
{
    bool fileMade = false;
    {
        // Descriptors and counters change together, so a reader never pairs the old byte count
        // with the new file. Closing both descriptors also lets the old file go.
        std::lock_guard hold(lock_);
        writer_.Reset();
        reader_.Reset();
        done_ = false;
        downloadedTime_ = 0;
        bytesDownloaded_ = 0;
        readPosition_ = 0;
        fileMade = CreateDownloadFile(&writer_, &reader_);
    }
    http::TransferRequest request;
    request.url = url;
    request.headers = {"Connection: Keep-Alive", "Accept: */*", "User-Agent: Lumaro"};
    request.connectTimeout = kFlvTransferTimeout;
    request.receiveTimeout = kFlvTransferTimeout;
    http::HttpTransfer transfer(std::move(request));
    const auto shouldStop = [this] { return ShouldStop(); };
    // Without a file no request is sent, yet the acknowledgement below still follows, or Restart
    // would wait forever.
    bool answered = fileMade && transfer.Start(shouldStop) == http::TransferResult::Ok;
    answered = answered && transfer.Response().status >= 200 && transfer.Response().status < 300;
    {
        std::lock_guard hold(lock_);
        acknowledged_ = true;
        changed_.notify_all();
    }
    FlvTagWalker walker;
    char piece[kFlvPieceSize];
    while (answered) {
        size_t received = 0;
        if (transfer.Read(piece, sizeof piece, &received, shouldStop) != http::TransferResult::Ok || received == 0)
            break;
        // The lock covers both the write and the count, so bytesDownloaded_ never runs ahead of
        // the file. It is taken anew for each piece, and waiting for the network happens outside
        // it.
        std::lock_guard hold(lock_);
        // A failed write ends the download with what the file holds.
        const size_t written = WriteWholePiece(writer_.Get(), piece, received);
        walker.Feed(reinterpret_cast<const unsigned char*>(piece), written);
        bytesDownloaded_ += written;
        downloadedTime_ = std::max<LONG>(downloadedTime_, static_cast<LONG>(walker.HighestTime()));
        if (written < received)
            break;
    }
    std::lock_guard hold(lock_);
    writer_.Reset();
    // However the download ended, the time now reads as the full announced length, even if it
    // began at an offset; callers measuring from that offset must cap it.
    downloadedTime_ = totalLength_;
    done_ = true;
}

HRESULT FlvDownloader::SetPointer(LONGLONG position)
{
    std::lock_guard hold(lock_);
    // A position equal to the byte count is accepted; a Read there fails until more bytes arrive.
    if (position < 0 || static_cast<std::uint64_t>(position) > bytesDownloaded_ || !reader_)
        return E_FAIL;
    readPosition_ = position;
    return S_OK;
}

HRESULT FlvDownloader::Read(BYTE* buffer, DWORD count, DWORD* countRead)
{
    DWORD total = 0;
    while (total < count) {
        // The lock is taken per pass, and pread leaves the descriptor's offset alone, so
        // readPosition_ alone decides where the next pass reads.
        std::lock_guard hold(lock_);
        if (!reader_)
            break;
        const ssize_t read = ::pread(reader_.Get(), buffer + total, count - total, static_cast<off_t>(readPosition_));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        total += static_cast<DWORD>(read);
        readPosition_ += read;
    }
    if (countRead)
        *countRead = total;
    return total > 0 ? S_OK : E_FAIL;
}

LONGLONG FlvDownloader::BytesDownloaded(bool* done) const
{
    std::lock_guard hold(lock_);
    if (done)
        *done = done_;
    return static_cast<LONGLONG>(bytesDownloaded_);
}

LONG FlvDownloader::DownloadedTime() const
{
    std::lock_guard hold(lock_);
    return downloadedTime_;
}

HRESULT FlvDownloader::CheckAvailable(LONGLONG position) const
{
    if (abort_)
        return E_FAIL;
    std::lock_guard hold(lock_);
    // The position is an end offset: with 1000 bytes stored, 1000 is available, while 1001 gives
    // S_FALSE during the download and E_FAIL after it.
    if (position <= static_cast<LONGLONG>(bytesDownloaded_))
        return S_OK;
    return done_ ? E_FAIL : S_FALSE;
}
