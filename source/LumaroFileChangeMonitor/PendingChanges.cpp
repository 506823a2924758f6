/*
 * Holds the pending changes in memory and mirrors them in the registry, so that a restart finds
 * those not yet taken. Store gives a change its id and puts it in both list_ and unwritten_;
 * WriteMirror later writes the unwritten ones, and Remove takes a change out of wherever it has
 * got to. Load rebuilds the list and the id counter and belongs before the first Store. The
 * callers of Load, Store and Remove hold the lock, while WriteMirror takes it itself.
 */
#include "LumaroFileChangeMonitor/PendingChanges.h"

#include "common/Settings.h"
#include "platform/kernel/Clock.h"
#include "platform/registry/RegistryKey.h"

#include <algorithm>
#include <cwchar>

namespace {

// Ticks are set back by this much, so a change has an age of 5000 at once and its first pass goes
// on to the busy test.
constexpr DWORD kSettledAfter = 5000;

const std::wstring& MirrorKey()
{
    static const std::wstring key = std::wstring(Settings::ProductKey) + L"\\FileQueue";
    return key;
}

// Asks for the size in bytes first, then for the data. A missing value, a failed read or another
// type gives an empty string, which is how a change without "nn" gets its empty new path.
std::wstring ReadText(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
        return {};
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) {
        return {};
    }
    // Cuts the stored terminator: "/a" is stored as 3 characters and comes back as 2.
    text.resize(std::wcslen(text.c_str()));
    return text;
}

void WriteText(HKEY key, const wchar_t* name, const std::wstring& text)
{
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Reverses PendingChangeKeyName: "000000000000001F" gives 1 * 16 + 15 = 31. A character that is no
// hex digit counts as 0.
ULONGLONG IdFromKeyName(const wchar_t* name)
{
    ULONGLONG id = 0;
    for (const wchar_t* digit = name; *digit != L'\0'; ++digit) {
        unsigned value = 0;
        if (*digit >= L'0' && *digit <= L'9') {
            value = *digit - L'0';
        } else if (*digit >= L'A' && *digit <= L'F') {
            value = *digit - L'A' + 10;
        } else if (*digit >= L'a' && *digit <= L'f') {
            value = *digit - L'a' + 10;
        }
        id = id * 16 + value;
    }
    return id;
}

} // namespace

const wchar_t* FileChangeKindName(LONG kind)
{
    // Padded to six characters so that trace lines align. The kind may come unchecked from the
    // registry, hence the range test below.
    static const wchar_t* const names[] = {L"Modify", L"New   ", L"Delete", L"Rename", L"Import"};
    return kind >= 0 && kind < 5 ? names[kind] : L"";
}

std::wstring PendingChangeKeyName(ULONGLONG id)
{
    // 16 hex digits hold any 64-bit id, plus the terminator; Load reads names into a buffer of the
    // same size.
    wchar_t name[17];
    std::swprintf(name, 17, L"%016llX", static_cast<unsigned long long>(id));
    return name;
}

DWORD SettleTick()
{
    // Cut to 32 bits, so ticks may only be compared by unsigned subtraction, which stays right
    // across one wrap.
    return static_cast<DWORD>(CurrentClock().Now());
}

void PendingChanges::Load()
{
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, MirrorKey().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                        key.Put(), nullptr)
        != ERROR_SUCCESS) {
        return;
    }
    BYTE counter[8] = {};
    DWORD size = sizeof counter;
    DWORD type = 0;
    // The counter is stored lowest byte first: 05 01 and six zeros give 261. Restoring it keeps
    // new ids clear of those still in the mirror.
    if (RegQueryValueExW(key.Get(), L"id", nullptr, &type, counter, &size) == ERROR_SUCCESS && size == 8) {
        counter_ = 0;
        for (int byte = 7; byte >= 0; --byte) {
            counter_ = counter_ << 8 | counter[byte];
        }
    }
    const DWORD now = SettleTick();
    for (DWORD index = 0;; ++index) {
        wchar_t name[17];
        DWORD length = 17;
        const LONG result = RegEnumKeyExW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A name longer than 16 characters cannot be an id; it is skipped and the enumeration goes
        // on.
        if (result == ERROR_MORE_DATA) {
            continue;
        }
        if (result != ERROR_SUCCESS) {
            break;
        }
        RegistryKey change;
        if (RegOpenKeyExW(key.Get(), name, 0, KEY_READ, change.Put()) != ERROR_SUCCESS) {
            continue;
        }
        // Stays 0 if "t" is missing, the kind that FileChangeKindName shows as Modify.
        DWORD kind = 0;
        size = sizeof kind;
        RegQueryValueExW(change.Get(), L"t", nullptr, &type, reinterpret_cast<BYTE*>(&kind), &size);
        // Not added to unwritten_, as the mirror already has it; Remove relies on this to delete
        // the key.
        list_.push_back({IdFromKeyName(name), ReadText(change.Get(), L"n"), ReadText(change.Get(), L"nn"),
                         static_cast<FileChangeType>(kind), now - kSettledAfter});
    }
    // Ids rise in the order of arrival, which the enumeration need not follow.
    std::sort(list_.begin(), list_.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
}

void PendingChanges::Store(PendingChange change)
{
    change.id = ++counter_;
    // May wrap without harm: at tick 2000 this gives 4294964296, and 2000 minus that is again
    // 5000.
    change.tick = SettleTick() - kSettledAfter;
    list_.push_back(change);
    unwritten_.push_back(std::move(change));
}

// Swaps the batch out under the lock and writes without it, so that Store need not wait for the
// registry. Must not overlap with Remove: a change removed between swap and write would be found
// in neither place, then written, and would return at the next Load.
void PendingChanges::WriteMirror()
{
    std::vector<PendingChange> batch;
    ULONGLONG counter = 0;
    {
        std::lock_guard guard(lock_);
        batch.swap(unwritten_);
        counter = counter_;
    }
    if (batch.empty()) {
        return;
    }
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, MirrorKey().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        key.Put(), nullptr)
        != ERROR_SUCCESS) {
        return;
    }
    BYTE counterBytes[8];
    for (int byte = 0; byte < 8; ++byte) {
        counterBytes[byte] = static_cast<BYTE>(counter >> (8 * byte));
    }
    // Written ahead of the changes, so that an interruption leaves no mirrored id above the stored
    // counter.
    RegSetValueExW(key.Get(), L"id", 0, REG_BINARY, counterBytes, sizeof counterBytes);
    for (const PendingChange& change : batch) {
        RegistryKey subkey;
        if (RegCreateKeyExW(key.Get(), PendingChangeKeyName(change.id).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, subkey.Put(), nullptr)
            != ERROR_SUCCESS) {
            continue;
        }
        WriteText(subkey.Get(), L"n", change.path);
        if (!change.newPath.empty()) {
            WriteText(subkey.Get(), L"nn", change.newPath);
        } else {
            // Clears a value left under the same id, which Load would otherwise take for a new
            // path.
            RegDeleteValueW(subkey.Get(), L"nn");
        }
        const DWORD kind = change.kind;
        RegSetValueExW(subkey.Get(), L"t", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kind), sizeof kind);
    }
}

void PendingChanges::Remove(std::size_t index)
{
    const ULONGLONG id = list_[index].id;
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index));
    const auto queued = std::find_if(unwritten_.begin(), unwritten_.end(),
                                     [&](const PendingChange& change) { return change.id == id; });
    // Not written yet, so the mirror has no key to delete.
    if (queued != unwritten_.end()) {
        unwritten_.erase(queued);
        return;
    }
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, MirrorKey().c_str(), 0, KEY_WRITE, key.Put()) == ERROR_SUCCESS) {
        RegDeleteKeyW(key.Get(), PendingChangeKeyName(id).c_str());
    }
}
