#pragma once
// The host's address changes as a link of an event chain: when the listener's
// descriptor is readable, every pending notice is drained and the callback runs once,
// on the chain thread.
#include "platform/microstack/EventChain.h"
#include "platform/net/AddressChangeListener.h"

#include <functional>

class AddressChangeLink : public ChainLink {
public:
    explicit AddressChangeLink(std::function<void()> changed) : changed_(std::move(changed)) {}

    HRESULT Open() { return listener_.Open(); }
    // No further callbacks; from the chain thread or once the chain stopped.
    void Close() { listener_ = AddressChangeListener(); }

    void PreSelect(PollSet& sets, int& blockMilliseconds) override;
    void PostSelect(int pollResult, const PollSet& sets) override;

private:
    AddressChangeListener listener_;
    std::function<void()> changed_;
};
