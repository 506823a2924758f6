#pragma once
// Tells when the host's IPv4 address list may have changed: an rtnetlink socket
// subscribed to the IPv4 address group and the link group (an interface set down or
// up changes the list without any address notice). Its descriptor becomes readable
// on a change; Drain reads every pending notice so that it can be polled again.
#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"

class AddressChangeListener {
public:
    HRESULT Open();
    int Descriptor() const { return socket_.Get(); }
    // True when at least one notice was read.
    bool Drain();

private:
    UniqueFd socket_;
};
