#pragma once
// Recorders of what events arrive, as one text line per call, from any thread: for
// the NOTIFY tests and the NOTIFY fuzz target (no test framework needed).
#include "idl/ContentDirectoryEvents.h"
#include "platform/com/ComObject.h"
#include "upnp/gena/ServiceEvents.h"

#include <mutex>
#include <string>
#include <vector>

namespace gena_test {

// "system 12", "containers 0:5 12:7", "transfers 1 2".
class RecordingEventReceiver final : public ComObject<IContentDirectoryEvents> {
public:
    HRESULT SystemUpdateID(IContentDirectoryClient* client, ULONG value) override;
    HRESULT ContainerUpdateIDs(IContentDirectoryClient* client, const ContainerUpdatePair* pairs, ULONG count) override;
    HRESULT TransferIDs(IContentDirectoryClient* client, const ULONG* ids, ULONG count) override;
    // The lines so far, emptying the record.
    std::vector<std::wstring> Take();

private:
    std::mutex lock_;
    std::vector<std::wstring> lines_;
};

// "<code> <text>" per event.
class RecordingServiceSink final : public ComObject<IServiceEventSink> {
public:
    void OnEvent(ServiceEventCode code, const std::string& text) override;
    std::vector<std::string> Take();

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

} // namespace gena_test
