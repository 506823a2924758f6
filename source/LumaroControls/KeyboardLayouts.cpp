#include "LumaroControls/KeyboardLayouts.h"

#include "common/Settings.h"
#include "common/XmlRootChildren.h"
#include "platform/com/Bstr.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"
#include "platform/text/Locale.h"
#include "platform/text/Utf.h"
#include "platform/xml/ElementAttribute.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr wchar_t kKeyboardValue[] = L"Keyboard";
constexpr char kLayoutExtension[] = ".keyboard";
// The registry value is read into 256 bytes.
constexpr DWORD kValueBytes = 256;

std::wstring Attribute(IXMLDOMElement* element, const wchar_t* name)
{
    return ElementAttributeText(element, name).value_or(L"");
}

bool SameName(const std::wstring& a, const std::wstring& b)
{
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// False when the file does not load.
bool ReadLayout(const std::filesystem::path& path, KeyboardLayout& layout)
{
    ComPtr<IXMLDOMDocument2> document = LoadXmlFile(Utf8ToWide(path.string()));
    ComPtr<IXMLDOMElement> root;
    if (!document || FAILED(document->get_documentElement(&root)) || !root)
        return false;
    layout.name = Utf8ToWide(path.stem().string());
    ForEachChildElement(root.Get(), [&layout](IXMLDOMElement* element) {
        const std::wstring button = Attribute(element, L"button");
        if (button.empty())
            return;
        layout.keys[button[0]] =
            KeyboardKey{Attribute(element, L"chars"), Attribute(element, L"display"), Attribute(element, L"alt")};
    });
    return true;
}

} // namespace

std::string ModuleFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) || !info.dli_fname)
        return {};
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::string() : file.parent_path().string() + "/";
}

KeyboardLayouts& KeyboardLayouts::Shared()
{
    static KeyboardLayouts layouts;
    return layouts;
}

void KeyboardLayouts::EnsureLoaded()
{
    if (!loaded_)
        LoadFrom(ModuleFolder());
}

void KeyboardLayouts::LoadFrom(const std::string& folder)
{
    layouts_.clear();
    current_ = -1;
    loaded_ = true;
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code typeError;
        if (entry.path().extension() == kLayoutExtension && !entry.is_directory(typeError))
            files.push_back(entry.path());
    }
    // The listing's order is arbitrary: byte order of the names keeps it stable.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    for (const std::filesystem::path& file : files) {
        KeyboardLayout layout;
        if (ReadLayout(file, layout))
            layouts_.push_back(std::move(layout));
    }
    if (layouts_.empty())
        return;
    wchar_t chosen[kValueBytes / sizeof(wchar_t)] = {};
    DWORD size = sizeof(chosen);
    Settings::GetString(kKeyboardValue, L"", chosen, &size);
    for (const std::wstring& wanted : {std::wstring(chosen), std::wstring(L"English")}) {
        for (std::size_t index = 0; index < layouts_.size() && current_ < 0 && !wanted.empty(); ++index)
            if (SameName(layouts_[index].name, wanted))
                current_ = static_cast<LONG>(index);
    }
    if (current_ < 0)
        current_ = 0;
}

const KeyboardKey& KeyboardLayouts::Lookup(wchar_t key)
{
    static const KeyboardKey kNoKey;
    EnsureLoaded();
    if (current_ < 0)
        return kNoKey;
    const auto& keys = layouts_[static_cast<std::size_t>(current_)].keys;
    const auto found = keys.find(key);
    return found == keys.end() ? kNoKey : found->second;
}

void KeyboardLayouts::Change(bool next)
{
    EnsureLoaded();
    if (layouts_.empty())
        return;
    const LONG count = static_cast<LONG>(layouts_.size());
    current_ = (current_ + (next ? 1 : count - 1)) % count;
    const std::wstring& name = layouts_[static_cast<std::size_t>(current_)].name;
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, key.Put(), nullptr)
        == ERROR_SUCCESS)
        RegSetValueExW(key.Get(), kKeyboardValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                       static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
}

std::wstring KeyboardLayouts::CurrentName()
{
    EnsureLoaded();
    return current_ < 0 ? std::wstring() : layouts_[static_cast<std::size_t>(current_)].name;
}
