// The Xcard driver's values live in the machine hive under its own key; mode texts may
// be overridden per user.
#include "Lumaro/player/engine/XcardModes.h"

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"

#include <cwchar>
#include <vector>

namespace {

constexpr wchar_t kDvdKey[] = L"Software\\Sigma Designs\\REALmagic\\20\\DVD";
constexpr wchar_t kDirectShowKey[] = L"Software\\Sigma Designs\\REALmagic\\20\\DirectShow";
constexpr wchar_t kProgressiveKey[] = L"Software\\Sigma Designs\\REALmagic\\20\\Progressive";
constexpr wchar_t kHdtvKey[] = L"Software\\Sigma Designs\\REALmagic\\20\\HDTV";
constexpr LONG kLargestModeSide = 8192;
// A mode text is at most 512 bytes.
constexpr DWORD kModeTextBytes = 512;

bool ModeSizeInRange(LONG width, LONG height)
{
    return width >= 1 && width <= kLargestModeSide && height >= 1 && height <= kLargestModeSide;
}

std::wstring ModeValueName(int index)
{
    return L"mode" + std::to_wstring(index);
}

// Empty covers every failure alike: no key, no value, another type than REG_SZ, or a text over 512
// bytes, for which the query reports an error. Callers take empty as "not there" and try the next
// hive.
std::wstring ReadModeText(HKEY root, const wchar_t* path, const std::wstring& name)
{
    RegistryKey key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
        return {};
    // The extra element stays zero, since the query is told only of the first 512 bytes.
    std::vector<wchar_t> buffer(kModeTextBytes / sizeof(wchar_t) + 1, L'\0');
    DWORD type = 0;
    DWORD size = kModeTextBytes;
    if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size)
            != ERROR_SUCCESS
        || type != REG_SZ)
        return {};
    // A registry string may be stored without its terminator, so the length is bounded by the size
    // the query returned.
    return std::wstring(buffer.data(), wcsnlen(buffer.data(), size / sizeof(wchar_t)));
}

// Use *value only after true: a value of another type that fits in four bytes is copied before the
// type check refuses it.
bool ReadModeDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD* value)
{
    RegistryKey key;
    DWORD type = 0;
    DWORD size = sizeof(DWORD);
    return RegOpenKeyExW(root, path, 0, KEY_READ, key.Put()) == ERROR_SUCCESS
        && RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS
        && type == REG_DWORD;
}

// Creates the key when it is missing. Failures are dropped, so a user without write access to the
// machine hive simply leaves the old value in place.
void WriteMachineDword(const wchar_t* path, const wchar_t* name, DWORD value)
{
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        key.Put(), nullptr)
        == ERROR_SUCCESS)
        RegSetValueExW(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

} // namespace

// Without a "/" *mode is left untouched; with one it is overwritten even if the size turns out
// unusable, and the result is still true.
bool ParseHdtvMode(const std::wstring& text, XcardModeSize* mode)
{
    const size_t slash = text.find(L'/');
    if (slash == std::wstring::npos)
        return false;
    mode->name = text.substr(0, slash);
    mode->width = 0;
    mode->height = 0;
    // Searching behind the slash keeps a "Hz" within the name from being taken. In "1080i/60Hz
    // 1920 1080" it is found at 8, and the scan starts at 10, where %d skips the blank.
    const size_t hz = text.find(L"Hz", slash + 1);
    int width = 0;
    int height = 0;
    if (hz != std::wstring::npos && std::swscanf(text.c_str() + hz + 2, L"%d %d", &width, &height) == 2
        && ModeSizeInRange(width, height)) {
        mode->width = width;
        mode->height = height;
    }
    return true;
}

// The outputs are written only on success. Text behind the second number is ignored.
bool ParseProgressiveMode(const std::wstring& text, LONG* width, LONG* height)
{
    int w = 0;
    int h = 0;
    if (std::swscanf(text.c_str(), L"%dx%d", &w, &h) != 2 || !ModeSizeInRange(w, h))
        return false;
    *width = w;
    *height = h;
    return true;
}

std::wstring ReadHdtvModeText(int index)
{
    std::wstring text = ReadModeText(HKEY_CURRENT_USER, kHdtvKey, ModeValueName(index));
    if (text.empty())
        text = ReadModeText(HKEY_LOCAL_MACHINE, kHdtvKey, ModeValueName(index));
    return text;
}

// Counting stops at the first gap: with mode0, mode1 and mode3 present the result is 2.
int CountHdtvModes()
{
    int count = 0;
    while (count < 10 && !ReadHdtvModeText(count).empty())
        ++count;
    return count;
}

// The number comes from the machine hive alone, while the text it leads to may be the user's:
// "Current" 3 looks up "mode3" for the user, then for the machine. A missing text is empty and
// fails in the parser.
bool ReadCurrentProgressiveMode(LONG* width, LONG* height)
{
    DWORD current = 0;
    if (!ReadModeDword(HKEY_LOCAL_MACHINE, kProgressiveKey, L"Current", &current))
        return false;
    std::wstring text = ReadModeText(HKEY_CURRENT_USER, kProgressiveKey, ModeValueName(static_cast<int>(current)));
    if (text.empty())
        text = ReadModeText(HKEY_LOCAL_MACHINE, kProgressiveKey, ModeValueName(static_cast<int>(current)));
    return ParseProgressiveMode(text, width, height);
}

// The three writes are independent; one that fails does not hold back the others.
void WriteXcardAspectValues(bool wide)
{
    WriteMachineDword(kDvdKey, L"UserAspectRatio", wide ? 3 : 2);
    WriteMachineDword(kDvdKey, L"UserVideoOutputMode", wide ? 0 : 2);
    WriteMachineDword(kDirectShowKey, L"TvPrefMode", wide ? 3 : 2);
}

// The number is not checked against the existing mode texts; ReadCurrentProgressiveMode looks it
// up as "mode" plus this number.
void WriteXcardProgressiveMode(DWORD mode)
{
    WriteMachineDword(kProgressiveKey, L"Current", mode);
}
