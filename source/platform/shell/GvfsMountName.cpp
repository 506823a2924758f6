/*
 * Turns the name of a GVfs mount folder back into an address that can be mounted. GvfsShareAddress
 * splits off the type before the first colon, has ParseKeys read the rest into a map, and picks
 * the scheme, host, user and path by type. It then checks host, path and port before GLib joins
 * the parts, so a name that fails a check gives no address.
 */
#include "platform/shell/GvfsMountName.h"

#include <glib.h>

#include <charconv>
#include <map>
#include <memory>

#include <unistd.h>

namespace {

using Keys = std::map<std::string, std::string, std::less<>>;

std::optional<Keys> ParseKeys(std::string_view list)
{
    Keys keys;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view pair = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        // Values are unescaped only after the list has been split, so an escaped comma ("%2C")
        // inside a value does not end the pair. A malformed escape gives null and refuses the
        // whole name.
        const std::string escaped(pair.substr(equals + 1));
        std::unique_ptr<char, decltype(&g_free)> value(g_uri_unescape_string(escaped.c_str(), nullptr), g_free);
        if (!value)
            return std::nullopt;
        // If a key comes twice, the last value counts.
        keys[std::string(pair.substr(0, equals))] = value.get();
    }
    return keys;
}

// A missing key and an empty value look the same to callers.
std::string KeyOf(const Keys& keys, std::string_view name)
{
    const auto found = keys.find(name);
    return found == keys.end() ? std::string{} : found->second;
}

} // namespace

std::string SessionGvfsFolder()
{
    return "/run/user/" + std::to_string(::getuid()) + "/gvfs";
}

std::optional<std::string> GvfsShareAddress(std::string_view folderName)
{
    const std::size_t colon = folderName.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view type = folderName.substr(0, colon);
    const std::optional<Keys> keys = ParseKeys(folderName.substr(colon + 1));
    if (!keys)
        return std::nullopt;

    std::string scheme;
    std::string host = KeyOf(*keys, "host");
    std::string user = KeyOf(*keys, "user");
    std::string path = KeyOf(*keys, "prefix");
    if (type == "smb-share") {
        scheme = "smb";
        host = KeyOf(*keys, "server");
        const std::string domain = KeyOf(*keys, "domain");
        // The domain goes in front of the user, as in "WORK;ann"; without a user it is left out.
        if (!domain.empty() && !user.empty())
            user = domain + ";" + user;
        path = "/" + KeyOf(*keys, "share");
        if (path == "/")
            return std::nullopt;
    } else if (type == "sftp" || type == "ftp" || type == "nfs") {
        scheme = type;
    } else if (type == "dav") {
        scheme = KeyOf(*keys, "ssl") == "true" ? "davs" : "dav";
    } else {
        return std::nullopt;
    }
    // A URI with a host needs a path that is empty or starts with a slash.
    if (host.empty() || (!path.empty() && !path.starts_with('/')))
        return std::nullopt;
    if (!path.ends_with('/'))
        path += '/';

    // -1 tells g_uri_join to leave the port out.
    int port = -1;
    const std::string portText = KeyOf(*keys, "port");
    if (!portText.empty()) {
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The whole text must be a number from 1 to 65535, so "22x", "0" and "65536" are all
        // refused.
        if (error != std::errc{} || end != portText.data() + portText.size() || port <= 0 || port > 65535)
            return std::nullopt;
    }
    std::unique_ptr<char, decltype(&g_free)> address(g_uri_join(G_URI_FLAGS_NONE, scheme.c_str(),
                                                                user.empty() ? nullptr : user.c_str(), host.c_str(),
                                                                port, path.c_str(), nullptr, nullptr),
                                                     g_free);
    return std::string(address.get());
}
