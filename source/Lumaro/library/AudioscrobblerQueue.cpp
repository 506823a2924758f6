/*
 * Keeps a list of plays in the registry between runs, one comma-separated text per play. Store
 * writes the list from index 0 and clears the leftover values; Load reads the indexes in order and
 * skips what it cannot read. JoinStoredPlay and ReadStoredPlay must agree on the order of the six
 * fields, since a field is known by its position alone.
 */
#include "Lumaro/library/AudioscrobblerQueue.h"

#include "avvocab/UpnpCsv.h"
#include "common/Settings.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/ShellRegistry.h"

#include <cwchar>
#include <string>

namespace AudioscrobblerQueue {
namespace {

constexpr DWORD kMaxValueBytes = 8192;

std::wstring ValueName(int index)
{
    return L"ASItem" + std::to_wstring(index);
}

SYSTEMTIME ParsePlayTime(const std::wstring& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Scanning stops at the first part that does not match, so a text broken off after the month
    // keeps the year and month and leaves the rest 0.
    std::swscanf(text.c_str(), L"%04d-%02d-%02d %02d:%02d:%02d", &year, &month, &day, &hour, &minute, &second);
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    return time;
}

LONG ReadNumber(const std::wstring& text)
{
    return static_cast<LONG>(std::wcstol(text.c_str(), nullptr, 10));
}

bool ReadStoredPlay(int index, ScrobbleRecord& play)
{
    // The extra zeroed element ends the text even when a stored value fills the whole limit
    // without a terminator.
    wchar_t buffer[kMaxValueBytes / sizeof(wchar_t) + 1] = {};
    DWORD type = 0;
    DWORD size = kMaxValueBytes;
    if (SHRegGetUSValueW(Settings::ProductKey, ValueName(index).c_str(), &type, buffer, &size, FALSE, nullptr, 0)
            != ERROR_SUCCESS
        || type != REG_SZ)
        return false;
    std::vector<std::wstring> fields = UpnpCsv::Split(buffer);
    if (fields.size() < 6)
        return false;
    play.album = fields[0];
    play.artist = fields[1];
    play.title = fields[2];
    play.trackNumber = ReadNumber(fields[3]);
    play.duration = ReadNumber(fields[4]);
    play.playedAt = ParsePlayTime(fields[5]);
    return true;
}

std::wstring JoinStoredPlay(const ScrobbleRecord& play)
{
    return UpnpCsv::Join({play.album, play.artist, play.title, std::to_wstring(play.trackNumber),
                          std::to_wstring(play.duration), FormatPlayTime(play.playedAt)});
}

} // namespace

std::vector<ScrobbleRecord> Load()
{
    std::vector<ScrobbleRecord> plays;
    // If only the value at index 1 is unreadable, plays 0 and 2 become neighbours in the list and
    // the next Store closes the gap.
    for (int index = 0; index < kMaxStoredPlays; ++index) {
        ScrobbleRecord play;
        if (ReadStoredPlay(index, play))
            plays.push_back(std::move(play));
    }
    return plays;
}

void Store(const std::vector<ScrobbleRecord>& plays)
{
    int written = 0;
    for (; written < kMaxStoredPlays && written < static_cast<int>(plays.size()); ++written) {
        std::wstring text = JoinStoredPlay(plays[written]);
        // A REG_SZ size counts the terminating null, hence the + 1.
        auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        if (SHRegSetUSValueW(Settings::ProductKey, ValueName(written).c_str(), REG_SZ, text.c_str(), bytes,
                             SHREGSET_FORCE_HKCU)
            != ERROR_SUCCESS)
            break;
    }
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, KEY_SET_VALUE, key.Put()) != ERROR_SUCCESS)
        return;
    // With three plays written this deletes indexes 3 to 9. After a failed write it starts at the
    // failed index, so that older plays there are not loaded again.
    for (int index = written; index < kMaxStoredPlays; ++index)
        RegDeleteValueW(key.Get(), ValueName(index).c_str());
}

}
