/*
 * Holds the device's published state values and its address list behind one lock, so that
 * different threads can write and read them. The constructor sends the starting values through the
 * same setters that later changes use. Two of those setters, for the system and container update
 * IDs, take their value and keep nothing. Getters return copies, so a caller's value stays whole
 * when a setter runs afterwards.
 */
#include "LumaroDMS/ServerState.h"

ServerState::ServerState(std::shared_ptr<UPnPStack> stack, std::string sourceProtocolInfo,
                         std::string sinkProtocolInfo)
        : stack_(std::move(stack))
{
    SetSystemUpdateID("0");
    SetContainerUpdateIDs("");
    SetSourceProtocolInfo(sourceProtocolInfo);
    SetSinkProtocolInfo(sinkProtocolInfo);
    SetCurrentConnectionIDs("");
}

// Sending to the subscribers comes with eventing; until then a change is only kept
// where the device keeps it.
void ServerState::SetSystemUpdateID(const std::string&)
{}

void ServerState::SetContainerUpdateIDs(const std::string&)
{}

void ServerState::SetSourceProtocolInfo(const std::string& value)
{
    std::lock_guard hold(lock_);
    sourceProtocolInfo_ = value;
}

void ServerState::SetSinkProtocolInfo(const std::string& value)
{
    std::lock_guard hold(lock_);
    sinkProtocolInfo_ = value;
}

void ServerState::SetCurrentConnectionIDs(const std::string& value)
{
    std::lock_guard hold(lock_);
    currentConnectionIds_ = value;
}

std::string ServerState::SourceProtocolInfo() const
{
    std::lock_guard hold(lock_);
    return sourceProtocolInfo_;
}

std::string ServerState::SinkProtocolInfo() const
{
    std::lock_guard hold(lock_);
    return sinkProtocolInfo_;
}

std::string ServerState::CurrentConnectionIDs() const
{
    std::lock_guard hold(lock_);
    return currentConnectionIds_;
}

// Replaces the whole list rather than adding to it. The constructor sets no addresses, so the list
// first gets its content here.
void ServerState::SetAddressList(std::vector<std::uint32_t> addresses)
{
    std::lock_guard hold(lock_);
    addresses_ = std::move(addresses);
}

std::vector<std::uint32_t> ServerState::AddressList() const
{
    std::lock_guard hold(lock_);
    return addresses_;
}
