/*
 * Keeps numbered texts as files named by the number in hex, and takes a folder lock before reading
 * or changing them. Adding scans the files for the same text and raises its count, or creates a
 * file under the lowest free number; deleting lowers the count and unlinks the file at the last
 * one. Registered names take the same path but are stored as pinned, so counting and deleting pass
 * them by. No table is cached in memory: each call goes back to the files.
 */
#include "platform/window/Atoms.h"

#include "platform/com/UniqueFd.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/WriteAll.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr ATOM kFirstAtom = 0xC000;
constexpr ATOM kLastAtom = 0xFFFF;
constexpr std::size_t kMaxText = 4095;
constexpr mode_t kAtomFolderMode = 0700;
constexpr mode_t kAtomFileMode = 0600;
// The reference count of a registered message, which is never deleted.
constexpr const char* kPinned = "pinned";

std::string AtomFolder()
{
    return GetRuntimeFolder() + "atoms/";
}

std::string AtomPath(ATOM atom)
{
    // Four digits and the terminator fit; 0xC000 gives "c000", the form ListAtoms reads back.
    char name[8];
    std::snprintf(name, sizeof name, "%04x", atom);
    return AtomFolder() + name;
}

// One atom's file: its reference count (or kPinned) on the first line, the text after it.
struct AtomRecord {
    std::string references;
    std::string text;
};

std::optional<AtomRecord> ReadAtom(ATOM atom)
{
    std::ifstream file(AtomPath(atom), std::ios::binary);
    AtomRecord record;
    if (!file || !std::getline(file, record.references))
        return std::nullopt;
    // Everything after the first newline belongs to the text, which may hold newlines of its own.
    std::ostringstream text;
    text << file.rdbuf();
    record.text = text.str();
    return record;
}

bool WriteAtom(ATOM atom, const AtomRecord& record, bool create)
{
    // O_EXCL makes adding fail rather than overwrite a file that exists. An update truncates
    // first, or a count going from 10 to 9 would leave an old byte at the end.
    const int flags = O_WRONLY | O_CLOEXEC | (create ? O_CREAT | O_EXCL : O_TRUNC);
    const UniqueFd file(open(AtomPath(atom).c_str(), flags, kAtomFileMode));
    const std::string content = record.references + "\n" + record.text;
    return file && WriteAll(file.Get(), content.data(), content.size());
}

// Holds the table's lock, so that adding, counting and deleting are whole for every process.
class TableLock {
public:
    TableLock()
    {
        const std::string folder = AtomFolder();
        if ((mkdir(GetRuntimeFolder().c_str(), kAtomFolderMode) != 0 && errno != EEXIST)
            || (mkdir(folder.c_str(), kAtomFolderMode) != 0 && errno != EEXIST))
            return;
        file_.Reset(open((folder + "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kAtomFileMode));
        // A signal may interrupt the wait, which is then tried again; another failure gives up the
        // descriptor, so Held() answers false.
        while (file_ && flock(file_.Get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                file_.Reset();
        }
    }
    bool Held() const { return static_cast<bool>(file_); }

private:
    UniqueFd file_;
};

std::optional<std::string> TextOf(const wchar_t* text)
{
    const std::size_t length = text ? std::wcslen(text) : 0;
    if (length == 0 || length > kMaxText)
        return std::nullopt;
    return WideToUtf8(std::wstring_view(text, length));
}

unsigned long ReferenceCount(const std::string& references)
{
    return std::strtoul(references.c_str(), nullptr, 10);
}

// The atoms the table holds, in ascending order.
std::set<ATOM> ListAtoms()
{
    std::set<ATOM> atoms;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(AtomFolder(), error)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const unsigned long number = std::strtoul(name.c_str(), &end, 16);
        // Passes over other files, such as "lock", whose first letter is no hex digit, so parsing
        // stops there.
        if (name.size() == 4 && *end == '\0' && number >= kFirstAtom && number <= kLastAtom)
            atoms.insert(static_cast<ATOM>(number));
    }
    return atoms;
}

// Finds or adds the text; pinned atoms keep no count.
ATOM AddAtom(const wchar_t* text, bool pin)
{
    const std::optional<std::string> wanted = TextOf(text);
    const TableLock lock;
    if (!wanted || !lock.Held()) {
        SetLastError(wanted ? Win32ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::set<ATOM> atoms = ListAtoms();
    for (const ATOM atom : atoms) {
        std::optional<AtomRecord> record = ReadAtom(atom);
        if (!record || record->text != *wanted)
            continue;
        // A count of 2 becomes 3, while registering a counted text pins it under the number it
        // already has. A pinned text stays as it is, whichever way it is added again.
        if (record->references != kPinned) {
            record->references = pin ? kPinned : std::to_string(ReferenceCount(record->references) + 1);
            WriteAtom(atom, *record, false);
        }
        return atom;
    }
    // With C000, C001 and C003 taken this stops at C002. An unsigned can pass kLastAtom and reach
    // 0x10000, which is how a full table shows.
    unsigned free = kFirstAtom;
    while (free <= kLastAtom && atoms.contains(static_cast<ATOM>(free)))
        ++free;
    if (free > kLastAtom || !WriteAtom(static_cast<ATOM>(free), AtomRecord{pin ? kPinned : "1", *wanted}, true)) {
        SetLastError(free > kLastAtom ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(errno));
        return 0;
    }
    return static_cast<ATOM>(free);
}

}

ATOM GlobalAddAtomW(const wchar_t* text)
{
    return AddAtom(text, false);
}

UINT RegisterWindowMessageW(const wchar_t* name)
{
    return AddAtom(name, true);
}

UINT GlobalGetAtomNameW(ATOM atom, wchar_t* buffer, int size)
{
    std::optional<AtomRecord> record;
    {
        // Only the read needs the lock; converting and copying work on the record after it is
        // released.
        const TableLock lock;
        if (lock.Held() && atom >= kFirstAtom)
            record = ReadAtom(atom);
    }
    if (!record || buffer == nullptr || size <= 0) {
        SetLastError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::wstring text = Utf8ToWide(record->text);
    // size is at least 1 here, so the subtraction cannot wrap: size 4 and "abcdef" give "abc", the
    // terminator and a result of 3.
    const std::size_t copied = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
    std::wmemcpy(buffer, text.data(), copied);
    buffer[copied] = L'\0';
    return static_cast<UINT>(copied);
}

ATOM GlobalDeleteAtom(ATOM atom)
{
    const TableLock lock;
    std::optional<AtomRecord> record = lock.Held() && atom >= kFirstAtom ? ReadAtom(atom) : std::nullopt;
    if (!record) {
        SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    if (record->references == kPinned)
        return 0;
    const unsigned long references = ReferenceCount(record->references);
    if (references > 1) {
        record->references = std::to_string(references - 1);
        WriteAtom(atom, *record, false);
    } else {
        unlink(AtomPath(atom).c_str());
    }
    return 0;
}
