/*
 * Keeps named property bags as values of one per-user registry key and leaves the protected
 * reading and writing to PropertyBagStore. LoadAll only enumerates value names and types; the
 * content of each binary value comes through Load, the same route as a single lookup. A key that
 * can't be opened gives an empty map.
 */
#include "common/GlobalPersist.h"

#include "common/PropertyBag.h"
#include "common/PropertyBagStore.h"
#include "common/Settings.h"
#include "platform/registry/RegistryKey.h"

#include <array>

namespace {

const std::wstring& GlobalPersistKey()
{
    static const std::wstring key = std::wstring(Settings::ProductKey) + L"\\GlobalPersist";
    return key;
}

constexpr DWORD kMaxValueName = 256;

} // namespace

void GlobalPersist::Save(PropertyBag& bag)
{
    if (bag.Name().empty())
        return;
    PropertyBagStore::SaveProtected(GlobalPersistKey().c_str(), bag.Name().c_str(), true, &bag);
}

void GlobalPersist::Load(const wchar_t* name, ILumaroPropertyBag** bag)
{
    PropertyBagStore::LoadProtected(GlobalPersistKey().c_str(), name, true, bag);
}

std::map<std::wstring, ComPtr<ILumaroPropertyBag>> GlobalPersist::LoadAll()
{
    std::map<std::wstring, ComPtr<ILumaroPropertyBag>> bags;
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, GlobalPersistKey().c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
        return bags;
    std::array<wchar_t, kMaxValueName + 1> name{};
    for (DWORD index = 0;; ++index) {
        // The call replaces the capacity with the length of the name found, so it is reset each
        // round; otherwise a short name would leave too little room for a longer one.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0;
        if (RegEnumValueW(key.Get(), index, name.data(), &nameLength, nullptr, &type, nullptr, nullptr)
            != ERROR_SUCCESS)
            break;
        if (type != REG_BINARY)
            continue;
        ComPtr<ILumaroPropertyBag> bag;
        Load(name.data(), &bag);
        if (bag)
            bags[std::wstring(name.data(), nameLength)] = bag;
    }
    return bags;
}
