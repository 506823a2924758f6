/*
 * Holds the process-wide hooks pointer in an atomic, so threads may read it during installation.
 */
#include "medialib/metadata/MediaHostHooks.h"

#include <atomic>

namespace {

std::atomic<MediaHostHooks*> installedHooks{nullptr};

} // namespace

void SetMediaHostHooks(MediaHostHooks* hooks)
{
    installedHooks.store(hooks);
}

MediaHostHooks* GetMediaHostHooks()
{
    return installedHooks.load();
}
