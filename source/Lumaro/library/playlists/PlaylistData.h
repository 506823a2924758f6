#pragma once
// The stored form of a user playlist's entries ("upnp:lmrplaylistdata"): one escaped
// comma list of two values per entry, the server's unique device name without "uuid:"
// (may be empty) and the object id on that server, in list order. An empty text is an
// empty playlist; a trailing odd value is not an entry and is dropped on reading.
#include <string>
#include <string_view>
#include <vector>

struct StoredPlaylistEntry {
    std::wstring deviceId;
    std::wstring objectId;
};

std::vector<StoredPlaylistEntry> ReadPlaylistData(std::wstring_view text);
std::wstring WritePlaylistData(const std::vector<StoredPlaylistEntry>& entries);
