/*
 * Holds a received method call until some thread answers it, then posts the answer to the bus's
 * thread. Reply and Fail move the message pointer into the posted task, which gives the message's
 * reference back; the destructor calls Fail when neither has run.
 */
#include "platform/combus/IncomingCall.h"

#include "platform/combus/BusErrors.h"
#include "platform/combus/SessionBus.h"

#include <systemd/sd-bus.h>

#include <utility>

IncomingCall::IncomingCall(SessionBus& bus, sd_bus_message* message) : bus_(bus), message_(sd_bus_message_ref(message))
{
    const char* sender = sd_bus_message_get_sender(message);
    sender_ = sender != nullptr ? sender : "";
}

IncomingCall::~IncomingCall()
{
    if (message_ != nullptr)
        Fail(RPC_E_DISCONNECTED, "The object's thread has ended");
}

void IncomingCall::Reply(std::function<int(sd_bus_message*)> fill)
{
    // Emptying message_ keeps the destructor from answering again. Call Reply or Fail once only,
    // since a second would post a null message.
    bus_.Post([message = std::exchange(message_, nullptr), fill = std::move(fill)](sd_bus* bus) {
        if (bus != nullptr) {
            sd_bus_message* reply = nullptr;
            int result = sd_bus_message_new_method_return(message, &reply);
            if (result >= 0)
                result = fill(reply);
            // When `fill` fails, the half-built reply is dropped and the caller gets the errno as
            // an error instead of waiting for an answer.
            if (result >= 0)
                sd_bus_send(bus, reply, nullptr);
            else
                sd_bus_reply_method_errno(message, -result, nullptr);
            sd_bus_message_unref(reply);
        }
        sd_bus_message_unref(message);
    });
}

void IncomingCall::Fail(HRESULT hr, const std::string& description)
{
    bus_.Post([message = std::exchange(message_, nullptr), hr, description](sd_bus* bus) {
        if (bus != nullptr) {
            sd_bus_error error = SD_BUS_ERROR_NULL;
            SetHResultError(&error, hr, description);
            sd_bus_reply_method_error(message, &error);
            sd_bus_error_free(&error);
        }
        sd_bus_message_unref(message);
    });
}
