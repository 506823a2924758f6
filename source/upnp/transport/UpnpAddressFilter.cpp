/*
 * Builds a list of IPv4 addresses and ranges from registry value names and tests peers against it.
 * GetUpnpAddressFilter runs Load at its first use; from then on Allows reads the list, or falls
 * back to the private ranges while it is empty. Entries stay in network byte order, so range tests
 * convert both ends first.
 */
#include "upnp/transport/UpnpAddressFilter.h"

#include "common/Settings.h"
#include "platform/registry/RegistryKey.h"

#include <string>

#include <arpa/inet.h>

namespace {

constexpr DWORD MaxNameLength = 63;

std::uint32_t AddressOf(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return inet_addr(narrow.c_str());
}

bool InPrivateRange(std::uint32_t host)
{
    return (host >> 24) == 10 || (host >> 20) == ((172u << 4) | 1u) || (host >> 16) == ((192u << 8) | 168u);
}

} // namespace

void UpnpAddressFilter::Load()
{
    entries_.clear();
    RegistryKey key;
    const std::wstring path = std::wstring(Settings::ProductKey) + L"\\UPnPIPAddress";
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[MaxNameLength + 1] = {};
        // RegEnumValueW reads the buffer size from here and overwrites it with the name's length,
        // so it must be reset for each value.
        DWORD length = MaxNameLength + 1;
        if (RegEnumValueW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring text(name, length);
        const std::size_t dash = text.find(L'-');
        if (dash == std::wstring::npos)
            entries_.push_back(Entry{AddressOf(text), 0});
        else
            entries_.push_back(Entry{AddressOf(text.substr(0, dash)), AddressOf(text.substr(dash + 1))});
    }
}

bool UpnpAddressFilter::Allows(std::uint32_t peer) const
{
    const std::uint32_t host = ntohl(peer);
    if (entries_.empty())
        return InPrivateRange(host);
    for (const Entry& entry : entries_) {
        if (entry.last == 0) {
            if (entry.first == peer)
                return true;
        } else if (ntohl(entry.first) <= host && host <= ntohl(entry.last)) {
            return true;
        }
    }
    return false;
}

UpnpAddressFilter& GetUpnpAddressFilter()
{
    static UpnpAddressFilter* filter = [] {
        static UpnpAddressFilter loaded;
        loaded.Load();
        return &loaded;
    }();
    return *filter;
}
