#pragma once
// The evented values of the device: the three ConnectionManager variables it keeps
// (SourceProtocolInfo, SinkProtocolInfo, CurrentConnectionIDs), a copy of the local
// address list, and one set operation per evented variable, which sends the change
// to the subscribers of its service on the device stack. The ContentDirectory
// variables (SystemUpdateID, ContainerUpdateIDs) are not kept: each change is only
// sent. The kept values also make the ConnectionManager's initial event. Safe from
// any thread.
#include "upnp/device/UPnPStack.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class ServerState {
public:
    // Sets the initial values.
    ServerState(std::shared_ptr<UPnPStack> stack, std::string sourceProtocolInfo, std::string sinkProtocolInfo);

    void SetSystemUpdateID(const std::string& value);
    void SetContainerUpdateIDs(const std::string& value);
    void SetSourceProtocolInfo(const std::string& value);
    void SetSinkProtocolInfo(const std::string& value);
    void SetCurrentConnectionIDs(const std::string& value);

    std::string SourceProtocolInfo() const;
    std::string SinkProtocolInfo() const;
    std::string CurrentConnectionIDs() const;

    void SetAddressList(std::vector<std::uint32_t> addresses);
    std::vector<std::uint32_t> AddressList() const;

    UPnPStack& Stack() const { return *stack_; }

private:
    // Stores the value, renews the initial event with it and sends the change.
    void SetConnectionManagerValue(std::string& stored, std::string_view name, const std::string& value);

    std::shared_ptr<UPnPStack> stack_;
    mutable std::mutex lock_;
    std::string sourceProtocolInfo_;
    std::string sinkProtocolInfo_;
    std::string currentConnectionIds_;
    std::vector<std::uint32_t> addresses_;
};
