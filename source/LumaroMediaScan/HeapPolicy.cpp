#include "LumaroMediaScan/HeapPolicy.h"

#include <malloc.h>

namespace {

constexpr int kHeapBlockCeiling = 32 * 1024 * 1024;
constexpr int kHeapTopKept = 256 * 1024 * 1024;
// glibc's own starting threshold.
constexpr int kHeapTopHandedBack = 128 * 1024;

} // namespace

// With glibc's starting thresholds each large block would be mapped for itself and
// unmapped when freed, and a free at the heap's top would give that back too: the
// next picture would fault every page in again, with a TLB shoot-down on every core,
// on the importing thread and the picture read-ahead's alike.
void KeepFreedHeapWhileWorking()
{
    mallopt(M_MMAP_THRESHOLD, kHeapBlockCeiling);
    mallopt(M_TRIM_THRESHOLD, kHeapTopKept);
}

FreedHeapHandBack::FreedHeapHandBack(bool trimInside) : trimInside_(trimInside)
{
    mallopt(M_TRIM_THRESHOLD, kHeapTopHandedBack);
}

FreedHeapHandBack::~FreedHeapHandBack()
{
    if (trimInside_)
        malloc_trim(0);
    mallopt(M_TRIM_THRESHOLD, kHeapTopKept);
}
