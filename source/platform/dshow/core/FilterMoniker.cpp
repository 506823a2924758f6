/*
 * Presents installed filters as COM monikers. EnumerateFilterMonikers wraps each row in a
 * CFilterMoniker and gives the list to an enumerator. From a moniker, BindToObject creates the
 * filter from its CLSID, while BindToStorage passes the row to a CFilterPropertyBag, whose Read
 * turns it into VARIANT values. The display name also serves as the moniker's identity, since
 * IsEqual compares nothing else. Reducing and composing monikers are not implemented.
 */
#include "platform/dshow/core/FilterMoniker.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/SafeArray.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Enumerators.h"

#include <cstring>
#include <cwchar>

namespace {
// Overwrites the variant without releasing what it held, so the caller must clear it first. On
// success the variant owns the array, and VariantClear frees it.
HRESULT FilterDataVariant(const InstalledFilter& filter, VARIANT* value)
{
    const std::vector<BYTE> blob = WriteFilterData(filter);
    // One element per blob byte, counted from 0: a blob of 40 bytes gives indexes 0 to 39.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(blob.size()));
    if (!array)
        return E_OUTOFMEMORY;
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
        std::memcpy(data, blob.data(), blob.size());
        SafeArrayUnaccessData(array);
    }
    value->vt = VT_ARRAY | VT_UI1;
    value->parray = array;
    return S_OK;
}
}

CFilterMoniker::CFilterMoniker(InstalledFilter filter, const GUID& category)
        : filter_(std::move(filter)),
          category_(category)
{}

// Only the category and the CLSID go into the name, so rows that differ just in friendly name or
// merit yield the same text and compare equal.
std::wstring CFilterMoniker::DisplayName() const
{
    return L"@device:sw:" + BracedGuidText(category_) + L"\\" + BracedGuidText(filter_.clsid);
}

HRESULT CFilterMoniker::GetClassID(CLSID*)
{
    return E_NOTIMPL;
}

HRESULT CFilterMoniker::IsDirty()
{
    // S_FALSE means unchanged. Both fields are const, so there is never anything new to save.
    return S_FALSE;
}

HRESULT CFilterMoniker::Load(IStream*)
{
    return E_NOTIMPL;
}

HRESULT CFilterMoniker::Save(IStream*, BOOL)
{
    return E_NOTIMPL;
}

HRESULT CFilterMoniker::GetSizeMax(ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}

HRESULT CFilterMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    // Only the CLSID of the stored row is used here, so binding depends on that class still being
    // creatable in process. The bind context and left moniker are ignored.
    return CoCreateInstance(filter_.clsid, nullptr, CLSCTX_INPROC_SERVER, riid, object);
}

HRESULT CFilterMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The bag holds its own copy of the row and can outlive this moniker.
    ComPtr<CFilterPropertyBag> bag = MakeComObject<CFilterPropertyBag>(filter_);
    if (!bag)
        return E_OUTOFMEMORY;
    // QueryInterface takes the caller's reference. The local one is dropped on return, so an
    // unsupported riid also destroys the bag.
    return bag->QueryInterface(riid, object);
}

HRESULT CFilterMoniker::Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**)
{
    return E_NOTIMPL;
}

HRESULT CFilterMoniker::ComposeWith(IMoniker*, BOOL, IMoniker**)
{
    return E_NOTIMPL;
}

HRESULT CFilterMoniker::Enum(BOOL, IEnumMoniker** monikers)
{
    if (!monikers)
        return E_POINTER;
    *monikers = nullptr;
    // Success with a null enumerator is how COM says that a moniker has no components to list.
    return S_OK;
}

// Works with any IMoniker implementation because it compares display names through the interface.
// A moniker that cannot give its name counts as different, not as an error.
HRESULT CFilterMoniker::IsEqual(IMoniker* other)
{
    if (!other)
        return E_INVALIDARG;
    LPOLESTR name = nullptr;
    if (FAILED(other->GetDisplayName(nullptr, nullptr, &name)))
        return S_FALSE;
    const bool same = DisplayName() == name;
    // The other moniker allocated the name as task memory for this caller to free, which must wait
    // until the comparison has read it.
    CoTaskMemFree(name);
    return same ? S_OK : S_FALSE;
}

HRESULT CFilterMoniker::Hash(DWORD*)
{
    return E_NOTIMPL;
}

HRESULT CFilterMoniker::IsRunning(IBindCtx*, IMoniker*, IMoniker*)
{
    return S_FALSE;
}

HRESULT CFilterMoniker::GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*)
{
    return E_NOTIMPL;
}

HRESULT CFilterMoniker::Inverse(IMoniker**)
{
    return E_NOTIMPL;
}

HRESULT CFilterMoniker::CommonPrefixWith(IMoniker*, IMoniker**)
{
    return E_NOTIMPL;
}

HRESULT CFilterMoniker::RelativePathTo(IMoniker*, IMoniker**)
{
    return E_NOTIMPL;
}

HRESULT CFilterMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name)
{
    if (!name)
        return E_POINTER;
    // The copy is task memory that the caller releases with CoTaskMemFree, as IsEqual does.
    const std::wstring text = DisplayName();
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!*name)
        return E_OUTOFMEMORY;
    // The extra character is the terminator: a text of 10 characters copies 11.
    std::wmemcpy(*name, text.c_str(), text.size() + 1);
    return S_OK;
}

HRESULT CFilterMoniker::ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**)
{
    return E_NOTIMPL;
}

HRESULT CFilterMoniker::IsSystemMoniker(DWORD* kind)
{
    if (!kind)
        return E_POINTER;
    // MKSYS_NONE: not one of the system's own moniker kinds.
    *kind = 0;
    return S_FALSE;
}

CFilterPropertyBag::CFilterPropertyBag(InstalledFilter filter) : filter_(std::move(filter))
{}

HRESULT CFilterPropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*)
{
    if (!name || !value)
        return E_POINTER;
    // Property names are compared exactly, including case, so "clsid" is not found.
    const std::wstring_view property = name;
    if (property == L"FilterData") {
        // Has to come first, because FilterDataVariant writes over the variant. If that then
        // fails, the caller's old value is already gone.
        VariantClear(value);
        return FilterDataVariant(filter_, value);
    }
    // Text is built aside, so an unknown name or a failed allocation leaves the caller's value
    // untouched.
    Variant text;
    if (property == L"FriendlyName")
        text = Variant(filter_.friendlyName);
    else if (property == L"CLSID")
        text = Variant(BracedGuidText(filter_.clsid));
    else
        return E_INVALIDARG;
    if (text.vt != VT_BSTR)
        return E_OUTOFMEMORY;
    VariantClear(value);
    // Hands the string over to the caller, so the local variant no longer frees it.
    text.Detach(value);
    return S_OK;
}

HRESULT CFilterPropertyBag::Write(LPCOLESTR, VARIANT*)
{
    return E_ACCESSDENIED;
}

HRESULT EnumerateFilterMonikers(const std::vector<InstalledFilter>& filters, const GUID& category,
                                IEnumMoniker** monikers)
{
    if (!monikers)
        return E_POINTER;
    *monikers = nullptr;
    // Owns the monikers made so far; an early return releases them and leaves the output null.
    std::vector<ComPtr<IMoniker>> list;
    for (const auto& filter : filters) {
        ComPtr<CFilterMoniker> moniker = MakeComObject<CFilterMoniker>(filter, category);
        if (!moniker)
            return E_OUTOFMEMORY;
        list.emplace_back(moniker.Get());
    }
    ComPtr<CEnumFilterMonikers> enumerator = MakeComObject<CEnumFilterMonikers>(std::move(list));
    if (!enumerator)
        return E_OUTOFMEMORY;
    *monikers = enumerator.Detach();
    return S_OK;
}
