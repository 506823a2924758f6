/*
 * Turns each new value into a property text and sends it to the subscribers of its service. The
 * ConnectionManager setters share SetConnectionManagerValue, which also stores the value under the
 * lock; the ContentDirectory setters store nothing and take no lock.
 */
#include "upnp/device/ServerState.h"

#include "upnp/gena/GenaMessages.h"

ServerState::ServerState(std::shared_ptr<UPnPStack> stack, std::string sourceProtocolInfo, std::string sinkProtocolInfo)
        : stack_(std::move(stack))
{
    // These calls already use the stack's subscriptions, so the stack must come from
    // UPnPStack::Create, which makes them.
    SetSystemUpdateID("0");
    SetContainerUpdateIDs("");
    SetSourceProtocolInfo(sourceProtocolInfo);
    SetSinkProtocolInfo(sinkProtocolInfo);
    SetCurrentConnectionIDs("");
}

void ServerState::SetSystemUpdateID(const std::string& value)
{
    stack_->Subscriptions().Send(EventService::ContentDirectory, PropertyText("SystemUpdateID", value));
}

void ServerState::SetContainerUpdateIDs(const std::string& value)
{
    stack_->Subscriptions().Send(EventService::ContentDirectory, PropertyText("ContainerUpdateIDs", value));
}

void ServerState::SetSourceProtocolInfo(const std::string& value)
{
    SetConnectionManagerValue(sourceProtocolInfo_, "SourceProtocolInfo", value);
}

void ServerState::SetSinkProtocolInfo(const std::string& value)
{
    SetConnectionManagerValue(sinkProtocolInfo_, "SinkProtocolInfo", value);
}

void ServerState::SetCurrentConnectionIDs(const std::string& value)
{
    SetConnectionManagerValue(currentConnectionIds_, "CurrentConnectionIDs", value);
}

// The stored reference must be one of the three members guarded by lock_, because the initial
// properties are built from those members.
void ServerState::SetConnectionManagerValue(std::string& stored, std::string_view name, const std::string& value)
{
    {
        // Storing and renewing share one lock, so of two concurrent setters the later one also
        // leaves the later initial event.
        std::lock_guard hold(lock_);
        stored = value;
        stack_->Subscriptions().SetInitialProperties(
            EventService::ConnectionManager,
            ConnectionManagerInitialProperties(sourceProtocolInfo_, sinkProtocolInfo_, currentConnectionIds_));
    }
    stack_->Subscriptions().Send(EventService::ConnectionManager, PropertyText(name, value));
}

std::string ServerState::SourceProtocolInfo() const
{
    // The copy is made before the lock is released.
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
