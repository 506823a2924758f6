/*
 * Keeps service registrations as registry keys and values, and splits a stored command line into
 * words. Functions that work on values open or create the service's key with the access they ask
 * for, use the small text, number and byte helpers, and close the key on return, so no handle
 * outlives a call. A missing key is reported as ERROR_SERVICE_DOES_NOT_EXIST, while a missing
 * value reads as empty text or no actions.
 */
#include "platform/service/ServiceRegistration.h"

#include "platform/registry/Registry.h"

#include <cstring>

namespace {

constexpr wchar_t ServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services";

std::wstring KeyPath(const std::wstring& name)
{
    return std::wstring(ServicesKey) + L"\\" + name;
}

// Closes the registry key at the end of the scope. Out is meant for one open per object, since a
// second would overwrite the first handle without closing it.
class Key {
public:
    ~Key()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY* Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Translates a missing key into the service error; other errors pass through unchanged.
LONG OpenService(const std::wstring& name, REGSAM access, Key* key)
{
    const LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), 0, access, key->Out());
    return result == ERROR_FILE_NOT_FOUND ? static_cast<LONG>(ERROR_SERVICE_DOES_NOT_EXIST) : result;
}

LONG SetText(HKEY key, const wchar_t* valueName, const std::wstring& text)
{
    // The size is in bytes and includes the terminating null: "abc" is 4 characters, or 16 bytes
    // where wchar_t has 4.
    return RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LONG SetDword(HKEY key, const wchar_t* valueName, DWORD value)
{
    return RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The value's bytes; ERROR_FILE_NOT_FOUND when it is missing.
LONG GetBytes(HKEY key, const wchar_t* valueName, DWORD expectedType, std::vector<BYTE>* bytes)
{
    // The first query learns the type and size, the second fetches the data. A value of another
    // type is treated as missing, so callers fall back to their defaults instead of misreading it.
    DWORD type = 0;
    DWORD size = 0;
    LONG result = RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS)
        return result;
    if (type != expectedType)
        return ERROR_FILE_NOT_FOUND;
    bytes->resize(size);
    result = RegQueryValueExW(key, valueName, nullptr, &type, bytes->data(), &size);
    bytes->resize(size);
    return result;
}

// An empty text when the value is missing.
LONG GetText(HKEY key, const wchar_t* valueName, std::wstring* text)
{
    std::vector<BYTE> bytes;
    const LONG result = GetBytes(key, valueName, REG_SZ, &bytes);
    text->clear();
    if (result == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS)
        return result;
    // The division drops an incomplete last character. Trailing nulls are then stripped, so text
    // stored with or without a terminator reads the same.
    text->assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    while (!text->empty() && text->back() == L'\0')
        text->pop_back();
    return ERROR_SUCCESS;
}

// Null keeps the value, an empty text deletes it.
LONG ChangeText(HKEY key, const wchar_t* valueName, const wchar_t* text)
{
    if (text == nullptr)
        return ERROR_SUCCESS;
    if (*text == L'\0') {
        // Deleting a value that is not there counts as success, so clearing it twice works.
        const LONG result = RegDeleteValueW(key, valueName);
        return result == ERROR_FILE_NOT_FOUND ? static_cast<LONG>(ERROR_SUCCESS) : result;
    }
    return SetText(key, valueName, text);
}

}

LONG RegisterService(const std::wstring& name, const std::wstring& displayName, const std::wstring& imagePath,
                     DWORD serviceType, DWORD startType, DWORD errorControl)
{
    Key key;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, key.Out(), &disposition);
    if (result != ERROR_SUCCESS)
        return result;
    // The disposition tells whether this call made the key, which leaves no gap between a check
    // and the creation. An existing registration is returned from before any of its values is
    // touched.
    if (disposition == REG_OPENED_EXISTING_KEY)
        return ERROR_SERVICE_EXISTS;
    // The braced list makes all five writes, left to right, before the loop body first runs. One
    // failure therefore does not stop the later writes; the loop only picks out the first error.
    for (LONG step : {SetText(key.Get(), L"ImagePath", imagePath), SetText(key.Get(), L"DisplayName", displayName),
                      SetDword(key.Get(), L"Type", serviceType), SetDword(key.Get(), L"Start", startType),
                      SetDword(key.Get(), L"ErrorControl", errorControl)}) {
        if (step != ERROR_SUCCESS && result == ERROR_SUCCESS)
            result = step;
    }
    return result;
}

LONG UnregisterService(const std::wstring& name)
{
    const LONG result = RegDeleteTreeW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str());
    return result == ERROR_FILE_NOT_FOUND ? static_cast<LONG>(ERROR_SERVICE_DOES_NOT_EXIST) : result;
}

bool IsServiceRegistered(const std::wstring& name)
{
    Key key;
    // Any failure to open the key, not just a missing one, gives false.
    return OpenService(name, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS;
}

LONG ReadServiceImagePath(const std::wstring& name, std::wstring* imagePath)
{
    Key key;
    const LONG result = OpenService(name, KEY_QUERY_VALUE, &key);
    return result != ERROR_SUCCESS ? result : GetText(key.Get(), L"ImagePath", imagePath);
}

LONG WriteServiceDescription(const std::wstring& name, const wchar_t* description)
{
    Key key;
    const LONG result = OpenService(name, KEY_SET_VALUE, &key);
    return result != ERROR_SUCCESS ? result : ChangeText(key.Get(), L"Description", description);
}

LONG ReadServiceDescription(const std::wstring& name, std::wstring* description)
{
    Key key;
    const LONG result = OpenService(name, KEY_QUERY_VALUE, &key);
    return result != ERROR_SUCCESS ? result : GetText(key.Get(), L"Description", description);
}

LONG WriteServiceFailureActions(const std::wstring& name, const SERVICE_FAILURE_ACTIONSW& failureActions)
{
    Key key;
    LONG result = OpenService(name, KEY_SET_VALUE, &key);
    if (result == ERROR_SUCCESS)
        result = ChangeText(key.Get(), L"RebootMessage", failureActions.lpRebootMsg);
    if (result == ERROR_SUCCESS)
        result = ChangeText(key.Get(), L"FailureCommand", failureActions.lpCommand);
    // A null action list ends here, so the stored actions and their reset period stay while the
    // two texts above may already have changed.
    if (result != ERROR_SUCCESS || failureActions.lpsaActions == nullptr)
        return result;
    if (failureActions.cActions == 0) {
        result = RegDeleteValueW(key.Get(), L"FailureActions");
        return result == ERROR_FILE_NOT_FOUND ? static_cast<LONG>(ERROR_SUCCESS) : result;
    }
    // Flat layout: reset period, count, then a type and delay pair per action. A period of 86400
    // with one restart after 5000 gives {86400, 1, 1, 5000}, 16 bytes.
    std::vector<DWORD> record{failureActions.dwResetPeriod, failureActions.cActions};
    for (DWORD i = 0; i < failureActions.cActions; ++i) {
        record.push_back(failureActions.lpsaActions[i].Type);
        record.push_back(failureActions.lpsaActions[i].Delay);
    }
    return RegSetValueExW(key.Get(), L"FailureActions", 0, REG_BINARY, reinterpret_cast<const BYTE*>(record.data()),
                          static_cast<DWORD>(record.size() * sizeof(DWORD)));
}

// The output is reset first, so nothing from an earlier call survives. A service without stored
// actions is a success with an empty list.
LONG ReadServiceFailureActions(const std::wstring& name, ServiceFailureActions* failureActions)
{
    *failureActions = ServiceFailureActions{};
    Key key;
    LONG result = OpenService(name, KEY_QUERY_VALUE, &key);
    if (result == ERROR_SUCCESS)
        result = GetText(key.Get(), L"RebootMessage", &failureActions->rebootMessage);
    if (result == ERROR_SUCCESS)
        result = GetText(key.Get(), L"FailureCommand", &failureActions->command);
    if (result != ERROR_SUCCESS)
        return result;
    std::vector<BYTE> bytes;
    result = GetBytes(key.Get(), L"FailureActions", REG_BINARY, &bytes);
    if (result == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS)
        return result;
    // Copying into DWORDs avoids unaligned reads and drops leftover bytes. In the check below, 6
    // DWORDs leave room for (6 - 2) / 2 = 2 actions; the size test comes first so the subtraction
    // cannot wrap, and dividing the size avoids overflow from doubling a huge count.
    std::vector<DWORD> record(bytes.size() / sizeof(DWORD));
    std::memcpy(record.data(), bytes.data(), record.size() * sizeof(DWORD));
    // A record whose count does not fit its size is read as no actions.
    if (record.size() < 2 || record[1] > (record.size() - 2) / 2)
        return ERROR_SUCCESS;
    failureActions->resetPeriod = record[0];
    // Action i sits at 2 + 2i and 3 + 2i, so the second action is read from entries 4 and 5.
    for (DWORD i = 0; i < record[1]; ++i)
        failureActions->actions.push_back(SC_ACTION{static_cast<SC_ACTION_TYPE>(record[2 + 2 * i]), record[3 + 2 * i]});
    return ERROR_SUCCESS;
}

// Walks the text once, collecting characters into word. Quotes switch grouping without ending a
// word, so a"b c"d becomes the single word ab cd. A quote left open runs to the end of the text.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine)
{
    std::vector<std::wstring> words;
    std::wstring word;
    // Kept apart from word being empty, so that "" still yields an empty argument.
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const wchar_t c = commandLine[i];
        // Escapes count only inside quotes, so C:\dir outside them keeps its backslash. Inside, a
        // backslash before any other character, or at the very end, is literal too.
        if (quoted && c == L'\\' && i + 1 < commandLine.size()
            && (commandLine[i + 1] == L'"' || commandLine[i + 1] == L'\\')) {
            word += commandLine[++i];
        } else if (c == L'"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == L' ' || c == L'\t')) {
            if (inWord)
                words.push_back(std::move(word));
            // The word may just have been moved from, so it is cleared to a known state before
            // reuse.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}
