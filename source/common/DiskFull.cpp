/*
 * Recognises disk-full errors and counts them process-wide; relaxed order is enough because the
 * counter guards no other data.
 */
#include "common/DiskFull.h"

#include <atomic>
#include <cerrno>

namespace {

std::atomic<std::uint64_t> diskFullCount{0};

} // namespace

bool IsDiskFullErrno(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

HRESULT NoteDiskFull()
{
    diskFullCount.fetch_add(1, std::memory_order_relaxed);
    return kDiskFull;
}

std::uint64_t DiskFullCount()
{
    return diskFullCount.load(std::memory_order_relaxed);
}
