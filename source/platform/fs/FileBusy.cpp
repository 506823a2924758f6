#include "platform/fs/FileBusy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>

#include "platform/com/UniqueFd.h"
#include "platform/text/Utf.h"

namespace {

constexpr long long kRecentWriteNanoseconds = 2'000'000'000LL;

std::atomic<FileBusyTest> busyTest{FileBusyTest::Lease};

// A lease break sends SIGIO, whose default action ends the process.
void IgnoreLeaseBreakSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGIO, &ignore, nullptr);
        }
    });
}

long long Nanoseconds(const timespec& time)
{
    return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

bool WrittenRecently(int descriptor)
{
    struct stat status {};
    timespec now{};
    if (::fstat(descriptor, &status) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    const long long age = Nanoseconds(now) - Nanoseconds(status.st_mtim);
    // A time ahead of the clock by more than the window is a wrong clock, not a writer.
    return age < kRecentWriteNanoseconds && age > -kRecentWriteNanoseconds;
}

} // namespace

void SetFileBusyTest(FileBusyTest test)
{
    busyTest.store(test);
}

bool IsOpenFileBusy(int descriptor)
{
    if (descriptor < 0)
        return false;
    if (busyTest.load() == FileBusyTest::Lease) {
        IgnoreLeaseBreakSignal();
        if (::fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0) {
            ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
            return false;
        }
        if (errno == EAGAIN)
            return true;
        // Refused (another owner without CAP_LEASE, a file system without leases).
    }
    return WrittenRecently(descriptor);
}

bool IsFileBusy(std::wstring_view path)
{
    const UniqueFd file(::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return file && IsOpenFileBusy(file.Get());
}
