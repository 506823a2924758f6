/*
 * Numbers the objects handed to other processes and counts, for each peer, the references it
 * holds. Export adds to a count and returns the path that Find and Release later parse back into
 * the number. When an entry's last peer is gone, its object is moved out to the caller rather than
 * released under lock_, and ReleaseOnOwners then lets it go on the right thread.
 */
#include "platform/combus/ObjectExports.h"

#include "platform/com/ComIdentity.h"
#include "platform/combus/BusNames.h"

#include <charconv>

std::string ObjectExports::Export(IDispatch* object, std::shared_ptr<ThreadInvoker> owner, const std::string& peer)
{
    // The identity is compared only, never used: the entry's own reference keeps it alive.
    const ComPtr<IUnknown> identity = ComIdentity(object);
    // Taken after `identity` is declared, so that reference is released only once the lock is
    // free.
    std::lock_guard guard(lock_);
    std::uint64_t id = 0;
    // An object already listed keeps its number and its first owner; the `owner` passed now is
    // ignored.
    if (const auto known = byIdentity_.find(identity.Get()); known != byIdentity_.end()) {
        id = known->second;
    } else {
        id = ++lastId_;
        Entry& entry = entries_[id];
        entry.exported.object = object;
        entry.exported.owner = std::move(owner);
        entry.identity = identity.Get();
        byIdentity_[identity.Get()] = id;
    }
    ++entries_[id].references[peer];
    return std::string(kObjectsPath) + "/" + std::to_string(id);
}

bool ObjectExports::ParsePath(const std::string& path, std::uint64_t* id)
{
    const std::string prefix = std::string(kObjectsPath) + "/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    const char* first = path.data() + prefix.size();
    const char* last = path.data() + path.size();
    // The whole rest of the path must be a number: "/12" after the prefix gives 12, while "/12x",
    // a bare "/" and a value too large for 64 bits are refused.
    const auto [end, error] = std::from_chars(first, last, *id);
    return error == std::errc() && end == last && first != last;
}

bool ObjectExports::Find(const std::string& path, ExportedObject* found)
{
    std::uint64_t id = 0;
    if (!ParsePath(path, &id))
        return false;
    std::lock_guard guard(lock_);
    const auto entry = entries_.find(id);
    if (entry == entries_.end())
        return false;
    *found = entry->second.exported;
    return true;
}

std::vector<ExportedObject> ObjectExports::TakeUnreferenced()
{
    // Needs lock_ held by the caller. Both maps lose the entry together, or byIdentity_ would keep
    // a pointer to an object that may be gone.
    std::vector<ExportedObject> released;
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (!entry->second.references.empty()) {
            ++entry;
            continue;
        }
        byIdentity_.erase(entry->second.identity);
        released.push_back(std::move(entry->second.exported));
        entry = entries_.erase(entry);
    }
    return released;
}

std::vector<ExportedObject> ObjectExports::Release(const std::string& path, const std::string& peer)
{
    std::uint64_t id = 0;
    if (!ParsePath(path, &id))
        return {};
    std::lock_guard guard(lock_);
    const auto entry = entries_.find(id);
    if (entry == entries_.end())
        return {};
    auto& references = entry->second.references;
    const auto held = references.find(peer);
    // Only the calling peer's own count can fall, so a peer without references here changes
    // nothing.
    if (held != references.end() && --held->second == 0)
        references.erase(held);
    return TakeUnreferenced();
}

std::vector<ExportedObject> ObjectExports::DropPeer(const std::string& peer)
{
    std::lock_guard guard(lock_);
    for (auto& [id, entry] : entries_)
        entry.references.erase(peer);
    return TakeUnreferenced();
}

std::vector<ExportedObject> ObjectExports::DropAll()
{
    std::lock_guard guard(lock_);
    for (auto& [id, entry] : entries_)
        entry.references.clear();
    return TakeUnreferenced();
}

void ReleaseOnOwners(std::vector<ExportedObject> objects)
{
    for (ExportedObject& exported : objects) {
        // Objects skipped here are released on this thread when `objects` is destroyed.
        if (!exported.owner || exported.owner->IsCurrent())
            continue;
        // Shared with the task so that the object is still at hand if Post refuses it. Reset
        // inside the task makes the release happen on the owner, whichever thread drops the last
        // shared pointer.
        auto object = std::make_shared<ComPtr<IDispatch>>(std::move(exported.object));
        if (exported.owner->Post([object] { object->Reset(); }))
            continue;
        object->Reset();
    }
}
