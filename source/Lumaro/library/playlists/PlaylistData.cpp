/*
 * Converts between a playlist's entries and their flat stored text, keeping order both ways;
 * UpnpCsv does the splitting and joining.
 */
#include "Lumaro/library/playlists/PlaylistData.h"

#include "avvocab/UpnpCsv.h"

std::vector<StoredPlaylistEntry> ReadPlaylistData(std::wstring_view text)
{
    std::vector<StoredPlaylistEntry> entries;
    if (text.empty())
        return entries;
    std::vector<std::wstring> values = UpnpCsv::Split(text);
    // Testing the pair's second index drops an odd tail: with five values, k = 0 and 1 give
    // entries, and k = 2 stops because 5 < 5 is false.
    for (std::size_t k = 0; 2 * k + 1 < values.size(); ++k)
        entries.push_back({std::move(values[2 * k]), std::move(values[2 * k + 1])});
    return entries;
}

std::wstring WritePlaylistData(const std::vector<StoredPlaylistEntry>& entries)
{
    std::vector<std::wstring> values;
    values.reserve(2 * entries.size());
    for (const StoredPlaylistEntry& entry : entries) {
        values.push_back(entry.deviceId);
        values.push_back(entry.objectId);
    }
    return UpnpCsv::Join(values);
}
