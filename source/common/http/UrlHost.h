#pragma once
// The host part of a URL as libcurl reads it, so that whoever judges a host (the
// trusted-host test) and the HTTP client that connects agree on it.
#include <string>
#include <string_view>

struct UrlHostParts {
    // As written in the URL (not decoded); an IPv6 address keeps its brackets.
    std::wstring host;
    // The URL names a user (and maybe a password) before the host.
    bool hasUserInfo = false;
    // The host as written holds a percent escape (libcurl decodes it).
    bool hostEscaped = false;
};

// False for a text libcurl cannot read as a URL with a host (no scheme, a port that is
// no number, an empty host).
bool ParseUrlHost(std::wstring_view url, UrlHostParts& parts);
