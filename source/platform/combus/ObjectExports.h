#pragma once
// The objects this process has handed to other processes, by number, with the
// references each receiving connection holds and the thread that owns each object.
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/combus/ThreadInvoker.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ExportedObject {
    ComPtr<IDispatch> object;
    std::shared_ptr<ThreadInvoker> owner;
};

class ObjectExports {
public:
    // Hands the object (once a number, whichever face it is given by) to the peer, which
    // holds one more reference; its path.
    std::string Export(IDispatch* object, std::shared_ptr<ThreadInvoker> owner, const std::string& peer);
    // The object of a path, when it is handed out.
    bool Find(const std::string& path, ExportedObject* found);
    // Drops one of the peer's references; the object, for its owner to release, when
    // no reference is left.
    std::vector<ExportedObject> Release(const std::string& path, const std::string& peer);
    // Drops every reference of a peer that left the bus.
    std::vector<ExportedObject> DropPeer(const std::string& peer);
    std::vector<ExportedObject> DropAll();

private:
    struct Entry {
        ExportedObject exported;
        IUnknown* identity = nullptr;
        std::map<std::string, std::uint64_t> references;
    };

    static bool ParsePath(const std::string& path, std::uint64_t* id);
    std::vector<ExportedObject> TakeUnreferenced();

    std::mutex lock_;
    std::uint64_t lastId_ = 0;
    std::map<std::uint64_t, Entry> entries_;
    std::map<IUnknown*, std::uint64_t> byIdentity_;
};

// Releases each object on the thread that owns it (where that thread has ended, here).
void ReleaseOnOwners(std::vector<ExportedObject> objects);
