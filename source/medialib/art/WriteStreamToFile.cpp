/*
 * Copies a stream in three stages: create a temporary file, fill it in chunks, then rename it to
 * the target. The temporary lies in the target's folder because a rename cannot cross file
 * systems. The stages report failure through errno as well as their result, so clean-up has to
 * preserve it.
 */
#include "medialib/art/WriteStreamToFile.h"

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/com/UniqueFd.h"
#include "platform/text/Utf.h"

namespace {

constexpr int kTemporaryNameAttempts = 16;
constexpr ULONG kCopyChunk = 64 * 1024;
constexpr ULONG kSmallestChunk = 4096;

// A new file beside the target, created as a plain create would (0666 less the umask).
UniqueFd CreateTemporaryBeside(const std::string& target, std::string* temporaryPath)
{
    // For "/a/b.jpg" the folder is "/a/" and the temporary "/a/.b.jpg.", 16 hex digits and ".tmp".
    // A target without a slash gets its temporary in the current folder.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        unsigned long long random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random)
            return UniqueFd();
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", random);
        *temporaryPath = folder + "." + name + suffix;
        // O_EXCL makes an existing name fail instead of opening another writer's file. Only that
        // clash (EEXIST) is worth a new random name; other errors go back at once.
        UniqueFd file(::open(temporaryPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file || errno != EEXIST)
            return file;
    }
    return UniqueFd();
}

bool CopyStreamToFile(IStream* stream, int file)
{
    const LARGE_INTEGER start{};
    // The caller may have read from the stream already, so the copy rewinds it first.
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
        return false;
    // The buffer is no larger than the stream says it is, and is not cleared first: a
    // small picture costs only the pages its bytes are read into.
    ULONG chunk = kCopyChunk;
    STATSTG statistics{};
    // The size only tunes the buffer: 10000 bytes give a chunk of 10001, 100 bytes give 4096.
    // Sizes here are below 65536, so the cast loses nothing and the chunk stays within kCopyChunk.
    if (SUCCEEDED(stream->Stat(&statistics, STATFLAG_NONAME)) && statistics.cbSize.QuadPart < kCopyChunk)
        chunk = std::max(kSmallestChunk, static_cast<ULONG>(statistics.cbSize.QuadPart) + 1);
    const auto buffer = std::make_unique_for_overwrite<BYTE[]>(chunk);
    for (;;) {
        ULONG read = 0;
        if (FAILED(stream->Read(buffer.get(), chunk, &read)))
            return false;
        // Only an empty read ends the copy; a short one is written and reading goes on.
        if (read == 0)
            return true;
        // A write may take fewer bytes than offered, so the rest is offered again from where it
        // stopped.
        for (ULONG done = 0; done < read;) {
            const ssize_t written = ::write(file, buffer.get() + done, read - done);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += static_cast<ULONG>(written);
        }
    }
}

} // namespace

bool WriteStreamToFile(IStream* stream, std::wstring_view targetPath, bool overwrite)
{
    const std::string target = WideToUtf8(targetPath);
    std::string temporaryPath;
    UniqueFd file = CreateTemporaryBeside(target, &temporaryPath);
    if (!file)
        return false;
    // A failed stream read need not set errno, so it is cleared to keep an older error from being
    // reported.
    errno = 0;
    const bool copied = CopyStreamToFile(stream, file.Get());
    // Release gives up ownership so that the descriptor is not closed twice. The result counts
    // because close can report a late write error.
    const bool closed = ::close(file.Release()) == 0;
    if (copied && closed) {
        // RENAME_NOREPLACE checks and renames in one step, so a target that appears during the
        // copy is kept too.
        if (::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, target.c_str(), overwrite ? 0 : RENAME_NOREPLACE)
            == 0)
            return true;
        if (!overwrite && errno == EEXIST) {
            ::unlink(temporaryPath.c_str());
            return true;
        }
    }
    // Saved because unlink may change errno.
    const int error = errno;
    ::unlink(temporaryPath.c_str());
    errno = error;
    return false;
}
