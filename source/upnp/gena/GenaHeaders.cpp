/*
 * Parses the two SUBSCRIBE headers that shape a subscription. Both parsers share ParseDecimal,
 * which is strict about digits and range, but they treat bad input differently: a bad time-out
 * falls back to the default, while a bad callback is refused.
 */
#include "upnp/gena/GenaHeaders.h"

#include "common/TextEncoders.h"

#include <arpa/inet.h>

#include <charconv>

namespace {

// Digits only, nothing around them; false when the number does not fit.
template <typename Number>
bool ParseDecimal(std::string_view text, Number& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    // The range is that of the target type: "70000" fails for a 16-bit port but is accepted as a
    // number of seconds.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

ULONGLONG SubscriptionSeconds(const std::string* timeout)
{
    if (!timeout)
        return DefaultSubscriptionSeconds;
    const std::string_view value = *timeout;
    const std::size_t dash = value.find('-');
    // A second dash makes the value unusable, so "Second-18-00" gives the default.
    if (dash == std::string_view::npos || value.find('-', dash + 1) != std::string_view::npos)
        return DefaultSubscriptionSeconds;
    const std::string_view seconds = value.substr(dash + 1);
    ULONGLONG parsed = 0;
    if (!ParseDecimal(seconds, parsed) || parsed == 0)
        return DefaultSubscriptionSeconds;
    return parsed;
}

bool ParseEventCallback(std::string_view value, EventCallback& callback)
{
    // Searching from the end means that of several URLs in one header the last is used.
    const std::size_t scheme = value.rfind("://");
    if (scheme == std::string_view::npos)
        return false;
    std::string_view rest = value.substr(scheme + 3);
    if (!rest.empty() && rest.back() == '>')
        rest.remove_suffix(1);
    const std::size_t slash = rest.find('/');
    // Without a slash, substr takes the whole rest as host and port; the colon search below relies
    // on the same rule.
    const std::string_view hostPort = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);

    const std::size_t colon = hostPort.find(':');
    const std::string host(hostPort.substr(0, colon));
    std::uint16_t port = 80;
    if (colon != std::string_view::npos && (!ParseDecimal(hostPort.substr(colon + 1), port) || port == 0))
        return false;
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1)
        return false;
    std::string escaped;
    if (FAILED(UrlEncode(path, escaped)))
        return false;
    // Written only after all checks have passed, so a refused value leaves the caller's callback
    // unchanged.
    callback.address = address.s_addr;
    callback.port = port;
    callback.path = std::move(escaped);
    return true;
}
