#include "medialib/store/IdleMemorySpell.h"

#include "medialib/store/MediaStoreRegistry.h"

#include <malloc.h>

void IdleMemorySpell::NoteWork()
{
    lastWork_ = clock_.Now();
    waiting_ = true;
}

std::optional<ULONGLONG> IdleMemorySpell::Remaining() const
{
    if (!waiting_)
        return std::nullopt;
    const ULONGLONG quiet = clock_.Now() - lastWork_;
    return quiet < IdleMilliseconds ? IdleMilliseconds - quiet : 0;
}

std::optional<ULONGLONG> IdleMemorySpell::End() const
{
    if (!waiting_)
        return std::nullopt;
    return lastWork_ + IdleMilliseconds;
}

bool IdleMemorySpell::ReleaseIfQuiet()
{
    if (Remaining() != ULONGLONG{0})
        return false;
    waiting_ = false;
    ReleaseThreadStoreCaches();
    malloc_trim(0);
    ++releases_;
    return true;
}
