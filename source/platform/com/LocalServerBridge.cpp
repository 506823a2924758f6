/*
 * Holds one process-wide bridge pointer; release store and acquire load let readers see a fully
 * built bridge.
 */
#include "platform/com/LocalServerBridge.h"

#include <atomic>

namespace {
std::atomic<LocalServerBridge*> installedBridge{nullptr};
}

void SetLocalServerBridge(LocalServerBridge* bridge)
{
    installedBridge.store(bridge, std::memory_order_release);
}

LocalServerBridge* GetLocalServerBridge()
{
    return installedBridge.load(std::memory_order_acquire);
}
