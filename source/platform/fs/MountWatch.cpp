/*
 * Runs a thread that waits on the mount table, a wake event and a stop event, and reports how a
 * new list of drives differs from the last one. The constructor takes the first lists, so what is
 * there by then raises no notice. Notify and the destructor only signal an event; after
 * construction the lists are used on the thread alone, which is why they need no lock.
 */
#include "platform/fs/MountWatch.h"

#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// How often the drives holding audio discs are listed again.
constexpr int kAudioDiscPollMs = 2000;

// The mount point alone identifies a drive here; its other fields are not compared.
bool Listed(const std::vector<Drive>& drives, const Drive& drive)
{
    return std::any_of(drives.begin(), drives.end(),
                       [&](const Drive& other) { return other.mountPoint == drive.mountPoint; });
}

void Drain(int descriptor)
{
    // One read takes an eventfd's whole count and sets it to zero, so several Notify calls before
    // the thread wakes lead to a single comparison.
    std::uint64_t count = 0;
    [[maybe_unused]] auto drained = read(descriptor, &count, sizeof count);
}

void Signal(int descriptor)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(descriptor, &one, sizeof one);
}

} // namespace

MountWatch::MountWatch(DriveSources sources, Notice notice)
        : sources_(std::move(sources)),
          notice_(std::move(notice)),
          drives_(ListDrives(sources_))
{
    if (sources_.audioDiscs)
        audioDiscs_ = sources_.audioDiscs();
}

MountWatch::~MountWatch()
{
    if (thread_) {
        // The thread uses this object's members, so it must end before they are destroyed. The
        // destructor must therefore not run from within a notice, where it would wait for its own
        // thread.
        Signal(stop_.Get());
        WaitForSingleObject(thread_.Get(), INFINITE);
    }
}

bool MountWatch::Start()
{
    table_.Reset(open(sources_.mountTable.c_str(), O_RDONLY | O_CLOEXEC));
    wake_.Reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    stop_.Reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!table_ || !wake_ || !stop_) {
        return false;
    }
    thread_.Reset(CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
    return static_cast<bool>(thread_);
}

void MountWatch::Notify()
{
    Signal(wake_.Get());
}

DWORD MountWatch::ThreadProc(void* watch)
{
    auto& self = *static_cast<MountWatch*>(watch);
    for (;;) {
        pollfd descriptors[] = {
            {self.table_.Get(), POLLPRI, 0}, {self.wake_.Get(), POLLIN, 0}, {self.stop_.Get(), POLLIN, 0}};
        // Only audio discs need the timer; without a source for them the wait has no limit.
        const int ready = poll(descriptors, 3, self.sources_.audioDiscs ? kAudioDiscPollMs : -1);
        if (ready < 0) {
            continue;
        }
        if (ready == 0) {
            self.CompareAudioDiscs();
            continue;
        }
        // Checked before the other two, so a change pending at shutdown is no longer reported.
        if (descriptors[2].revents != 0) {
            return 0;
        }
        if (descriptors[1].revents != 0) {
            Drain(self.wake_.Get());
        }
        if ((descriptors[0].revents & (POLLPRI | POLLERR)) != 0) {
            // The notice stays raised until the table is read again from its start.
            char buffer[4096];
            lseek(self.table_.Get(), 0, SEEK_SET);
            while (read(self.table_.Get(), buffer, sizeof buffer) > 0) {
            }
        }
        // The drives are listed after the table was read, so a mount that changes during the
        // listing raises a notice of its own.
        self.Compare();
    }
}

void MountWatch::Compare()
{
    std::vector<Drive> now = ListDrives(sources_);
    for (const Drive& drive : drives_) {
        if (!Listed(now, drive)) {
            notice_(false, drive);
        }
    }
    for (const Drive& drive : now) {
        if (!Listed(drives_, drive)) {
            notice_(true, drive);
        }
    }
    // Replaced only now, since both loops above need the old list.
    drives_ = std::move(now);
    // The wait starts anew after each wakeup, so frequent table changes could otherwise keep the
    // discs from being compared.
    CompareAudioDiscs();
}

void MountWatch::CompareAudioDiscs()
{
    if (!sources_.audioDiscs)
        return;
    std::vector<std::string> now = sources_.audioDiscs();
    const auto noticeOf = [](const std::string& node) {
        Drive drive;
        drive.deviceNode = node;
        drive.kind = DriveKind::CdRom;
        return drive;
    };
    for (const std::string& node : audioDiscs_) {
        if (std::find(now.begin(), now.end(), node) == now.end())
            notice_(false, noticeOf(node));
    }
    for (const std::string& node : now) {
        if (std::find(audioDiscs_.begin(), audioDiscs_.end(), node) == audioDiscs_.end())
            notice_(true, noticeOf(node));
    }
    audioDiscs_ = std::move(now);
}
