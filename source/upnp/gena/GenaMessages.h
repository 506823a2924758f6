#pragma once
// The texts of event subscriptions, byte for byte: the answers to SUBSCRIBE and
// UNSUBSCRIBE, the property texts of evented variables and the NOTIFY request that
// carries them to a subscriber.
#include "platform/com/HResult.h"
#include "upnp/gena/EventSubscriber.h"

#include <string>
#include <string_view>

inline constexpr std::string_view TooManySubscribersAnswer =
    "HTTP/1.1 412 Too Many Subscribers\r\nContent-Length: 0\r\n\r\n";
inline constexpr std::string_view InvalidServiceNameAnswer =
    "HTTP/1.1 412 Invalid Service Name\r\nContent-Length: 0\r\n\r\n";
inline constexpr std::string_view PreconditionFailedAnswer =
    "HTTP/1.1 412 Precondition Failed\r\nContent-Length: 0\r\n\r\n";

// 200 with the subscription id and the seconds granted.
std::string SubscriptionGrantedAnswer(const std::string& sid, ULONGLONG seconds);
// 200 "OK" when the subscription was ended, else 412 "Invalid SID".
std::string UnsubscribeAnswer(bool ended);

// One variable: the element named after it with the value as its text, without the
// first "<" and the last ">", which the NOTIFY body adds.
std::string PropertyText(std::string_view name, std::string_view value);
// The initial events: the three ConnectionManager values; for the ContentDirectory an
// empty ContainerUpdateIDs and SystemUpdateID "0", whatever the library's value.
std::string ConnectionManagerInitialProperties(std::string_view source, std::string_view sink,
                                               std::string_view connectionIds);
std::string ContentDirectoryInitialProperties();

// The NOTIFY of `properties` to the subscriber, with its callback and the event key `seq`.
std::string NotifyMessage(const EventSubscriber& subscriber, std::uint32_t seq, std::string_view properties);
