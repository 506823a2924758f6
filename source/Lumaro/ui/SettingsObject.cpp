/*
 * Reads and writes the product key's named values for scripts. A setter rejects a null name,
 * writes the value for the current user, then wraps it in a variant of the matching type and hands
 * it to OnSettingChanged, which decides by name and type whether the running program takes it
 * over. The write comes first because OnSettingChanged may replace what was just written, as it
 * does for a theme that cannot be loaded. Getters pass the caller's default down to Settings and
 * convert the result back; property bags go through PropertyBagStore and bypass OnSettingChanged.
 */
#include "Lumaro/ui/SettingsObject.h"

#include "Lumaro/ui/XcardVGAModes.h"
#include "common/PropertyBagStore.h"
#include "common/Settings.h"
#include "platform/com/Bstr.h"
#include "platform/registry/ShellRegistry.h"

#include <bit>
#include <cwchar>
#include <vector>

namespace {

// Writes the value of that name under the product key, in the current user's hive.
void WriteUserValue(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    SHRegSetUSValueW(Settings::ProductKey, name, type, data, size, SHREGSET_FORCE_HKCU);
}

// A variant that borrows its value: nothing to free.
VARIANT BorrowedVariant(VARTYPE type)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = type;
    return value;
}

}

SettingsObject::SettingsObject(OsdEngine& engine, const SettingsObjectLinks& links) : engine_(engine), links_(links)
{}

HRESULT SettingsObject::SetStringValue(BSTR bstrName, BSTR bstrValue)
{
    if (!bstrName)
        return E_INVALIDARG;
    const wchar_t* text = bstrValue ? bstrValue : L"";
    // The size is in bytes and counts the terminator: "abc" is written as (3 + 1) * 2 = 8 bytes.
    WriteUserValue(bstrName, REG_SZ, text, static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t)));
    VARIANT value = BorrowedVariant(VT_BSTR);
    // The caller's own pointer goes on, so a null text stays null here although the registry got
    // an empty one; the theme branch turns it into an empty name.
    value.bstrVal = bstrValue;
    OnSettingChanged(bstrName, value);
    return S_OK;
}

HRESULT SettingsObject::GetStringValue(BSTR bstrName, BSTR bstrValueDef, BSTR* pbstrValue)
{
    if (!bstrName || !bstrValueDef)
        return E_INVALIDARG;
    if (!pbstrValue)
        return E_POINTER;
    std::vector<wchar_t> buffer(kStringCharacters);
    // In bytes, not characters: 2048 * 2 = 4096.
    DWORD size = kStringCharacters * sizeof(wchar_t);
    Settings::GetString(bstrName, bstrValueDef, buffer.data(), &size);
    *pbstrValue = SysAllocString(buffer.data());
    return *pbstrValue ? S_OK : E_OUTOFMEMORY;
}

HRESULT SettingsObject::SetLongValue(BSTR bstrName, LONG lValue)
{
    if (!bstrName)
        return E_INVALIDARG;
    WriteUserValue(bstrName, REG_DWORD, &lValue, sizeof(lValue));
    VARIANT value = BorrowedVariant(VT_I4);
    value.lVal = lValue;
    OnSettingChanged(bstrName, value);
    return S_OK;
}

HRESULT SettingsObject::GetLongValue(BSTR bstrName, LONG lValueDef, LONG* plValue)
{
    if (!bstrName)
        return E_INVALIDARG;
    if (!plValue)
        return E_POINTER;
    DWORD value = 0;
    Settings::GetDword(bstrName, static_cast<DWORD>(lValueDef), &value);
    *plValue = static_cast<LONG>(value);
    return S_OK;
}

HRESULT SettingsObject::SetBoolValue(BSTR bstrName, VARIANT_BOOL fValue)
{
    if (!bstrName)
        return E_INVALIDARG;
    // Any non-zero flag is stored as 1, while the variant below carries VARIANT_TRUE, which is -1.
    const DWORD stored = fValue ? 1 : 0;
    WriteUserValue(bstrName, REG_DWORD, &stored, sizeof(stored));
    VARIANT value = BorrowedVariant(VT_BOOL);
    value.boolVal = fValue ? VARIANT_TRUE : VARIANT_FALSE;
    OnSettingChanged(bstrName, value);
    return S_OK;
}

HRESULT SettingsObject::GetBoolValue(BSTR bstrName, VARIANT_BOOL fDef, VARIANT_BOOL* pfValue)
{
    if (!bstrName)
        return E_INVALIDARG;
    if (!pfValue)
        return E_POINTER;
    DWORD value = 0;
    Settings::GetDword(bstrName, fDef ? 1 : 0, &value);
    *pfValue = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT SettingsObject::SetDateValue(BSTR bstrName, DATE dt)
{
    if (!bstrName)
        return E_INVALIDARG;
    // The bits are copied, not the number converted, so a date keeps its time of day: 1.5 becomes
    // 0x3FF8000000000000 and GetDateValue casts it back to exactly 1.5.
    const auto bytes = std::bit_cast<ULONGLONG>(dt);
    WriteUserValue(bstrName, REG_BINARY, &bytes, sizeof(bytes));
    VARIANT value = BorrowedVariant(VT_DATE);
    value.date = dt;
    OnSettingChanged(bstrName, value);
    return S_OK;
}

HRESULT SettingsObject::GetDateValue(BSTR bstrName, DATE dtDef, DATE* pdt)
{
    if (!bstrName)
        return E_INVALIDARG;
    if (!pdt)
        return E_POINTER;
    ULONGLONG bytes = 0;
    Settings::GetQword(bstrName, std::bit_cast<ULONGLONG>(dtDef), &bytes);
    *pdt = std::bit_cast<DATE>(bytes);
    return S_OK;
}

HRESULT SettingsObject::SetPropertyBag(BSTR bstrName, ILumaroPropertyBag* pbag)
{
    if (!bstrName)
        return E_INVALIDARG;
    PropertyBagStore::SaveProtected(Settings::ProductKey, bstrName, true, pbag);
    return S_OK;
}

HRESULT SettingsObject::GetPropertyBag(BSTR bstrName, ILumaroPropertyBag** ppbag)
{
    if (!bstrName)
        return E_INVALIDARG;
    if (!ppbag)
        return E_POINTER;
    PropertyBagStore::LoadProtected(Settings::ProductKey, bstrName, true, ppbag);
    return *ppbag ? S_OK : E_OUTOFMEMORY;
}

HRESULT SettingsObject::GetXcardVGAModes(ILumaroXcardVGAModes** ppmodes)
{
    if (!ppmodes)
        return E_POINTER;
    *ppmodes = nullptr;
    // The list is read afresh on each call. QueryInterface takes the caller's reference, so the
    // object outlives the local pointer.
    ComPtr<XcardVGAModes> modes = MakeComObject<XcardVGAModes>(ReadXcardVGAModes());
    return modes->QueryInterface(ILumaroXcardVGAModes::Iid, reinterpret_cast<void**>(ppmodes));
}

SettingsObjectFactory MakeSettingsObjectFactory(const SettingsObjectLinks& links)
{
    // The links are captured by value, so the caller's struct may go away, but the objects they
    // point to must outlive each settings object made.
    return [links](OsdEngine& engine, ILumaroSettings** settings) {
        ComPtr<SettingsObject> object = MakeComObject<SettingsObject>(engine, links);
        return object->QueryInterface(ILumaroSettings::Iid, reinterpret_cast<void**>(settings));
    };
}
