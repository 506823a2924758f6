#pragma once
// A method call from another process, answered once from whichever thread did its
// work: the answer is sent by the bus's thread, the only one that touches the message.
// A call dropped unanswered (its object's thread ended) answers RPC_E_DISCONNECTED.
#include "platform/com/HResult.h"

#include <functional>
#include <string>

struct sd_bus_message;
class SessionBus;

class IncomingCall {
public:
    // On the bus's thread.
    IncomingCall(SessionBus& bus, sd_bus_message* message);
    ~IncomingCall();
    IncomingCall(const IncomingCall&) = delete;
    IncomingCall& operator=(const IncomingCall&) = delete;

    // The caller's connection.
    const std::string& Sender() const { return sender_; }
    // `fill` appends the answer's values, on the bus's thread.
    void Reply(std::function<int(sd_bus_message*)> fill);
    void Fail(HRESULT hr, const std::string& description = {});

private:
    SessionBus& bus_;
    sd_bus_message* message_;
    std::string sender_;
};
