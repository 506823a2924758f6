#pragma once
// What the bridge between the process's tables and the session bus holds: the
// connection, the objects handed out, and the conversions of values for one peer.
#include "platform/combus/ObjectExports.h"
#include "platform/combus/SessionBus.h"
#include "platform/combus/WireValue.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class DispatchProxyObject;

class BusBridgeState {
public:
    SessionBus bus;
    ObjectExports exports;

    // Objects handed to `peer` are owned by the calling thread.
    ObjectExporter ExporterFor(const std::string& peer);
    ObjectImporter ImporterFor(const std::string& peer);
    // On the bus's thread as the values are read: takes hold of this process's own objects
    // that come back, before the sender's release of them can arrive.
    void HoldReturned(std::vector<WireValue>& values);

    // The proxies of objects of other processes.
    std::mutex proxiesLock;
    std::map<std::pair<std::string, std::string>, DispatchProxyObject*> proxies;
};
