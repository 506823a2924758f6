/*
 * Holds named values in a vector and finds them by name through a second vector of positions
 * sorted by name. Each change that adds, removes, moves or renames entries must rebuild that index
 * before the next lookup, because it stores positions. Values are copied on their way in and out,
 * so callers never hold a pointer into the bag.
 */
#include "common/PropertyBag.h"

#include "common/GlobalPersist.h"
#include "platform/com/Bstr.h"

#include <algorithm>
#include <cwchar>

namespace {
// A value that cannot be copied reaches the caller as VT_ERROR holding the reason.
void CopyValueOut(const Variant& value, VARIANT* out)
{
    // VariantCopy clears its target first, so the target must be a valid VARIANT. Whatever the
    // caller had in it is overwritten without being freed.
    VariantInit(out);
    HRESULT hr = VariantCopy(out, &value);
    if (FAILED(hr)) {
        out->vt = VT_ERROR;
        out->scode = hr;
    }
}
}

HRESULT PropertyBag::CreateInstance(ILumaroPropertyBag** bag, const std::wstring& name)
{
    if (!bag)
        return E_POINTER;
    *bag = nullptr;
    // The ComPtr owns the new bag until Detach passes its reference to the caller.
    ComPtr<PropertyBag> created = MakeComObject<PropertyBag>();
    if (!created)
        return E_OUTOFMEMORY;
    created->name_ = name;
    *bag = created.Detach();
    return S_OK;
}

HRESULT PropertyBag::Count(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(entries_.size());
    return S_OK;
}

HRESULT PropertyBag::AddProperty(BSTR bstrName, VARIANT var)
{
    entries_.push_back({std::wstring(BstrView(bstrName)), Variant(var)});
    RebuildNameIndex();
    return S_OK;
}

HRESULT PropertyBag::SetProperty(LONG index, BSTR bstrName, VARIANT var)
{
    if (index < 0)
        return E_INVALIDARG;
    auto position = static_cast<std::size_t>(index);
    if (position < entries_.size()) {
        entries_[position] = {std::wstring(BstrView(bstrName)), Variant(var)};
    } else {
        // Fills the gap with nameless, empty entries: with 2 entries and index 5, positions 2 to 4
        // are blank and the new entry lands at 5.
        entries_.resize(position);
        entries_.push_back({std::wstring(BstrView(bstrName)), Variant(var)});
    }
    RebuildNameIndex();
    return S_OK;
}

HRESULT PropertyBag::GetPropertyName(LONG index, BSTR* pbstrName)
{
    if (!pbstrName)
        return E_POINTER;
    if (!InRange(index))
        return E_INVALIDARG;
    return Bstr(entries_[index].name).CopyTo(pbstrName);
}

HRESULT PropertyBag::GetProperty(LONG index, VARIANT* pvar)
{
    if (!pvar)
        return E_POINTER;
    if (!InRange(index))
        return E_INVALIDARG;
    CopyValueOut(entries_[index].value, pvar);
    return S_OK;
}

HRESULT PropertyBag::GetPropertyByName(BSTR bstrName, VARIANT* pvar)
{
    if (!bstrName)
        return E_INVALIDARG;
    if (!pvar)
        return E_POINTER;
    if (Entry* entry = FindByName(bstrName))
        CopyValueOut(entry->value, pvar);
    return S_OK;
}

HRESULT PropertyBag::SetPropertyByName(BSTR bstrName, VARIANT var)
{
    if (!bstrName)
        return E_INVALIDARG;
    if (Entry* entry = FindByName(bstrName)) {
        // The name stays the same, so the index is still right and needs no rebuild.
        entry->value = Variant(var);
        return S_OK;
    }
    return AddProperty(bstrName, var);
}

HRESULT PropertyBag::RemoveProperty(LONG index)
{
    if (!InRange(index))
        return E_INVALIDARG;
    entries_.erase(entries_.begin() + index);
    RebuildNameIndex();
    return S_OK;
}

HRESULT PropertyBag::RemovePropertyByName(BSTR bstrName)
{
    if (!bstrName)
        return E_INVALIDARG;
    // Scans the entries themselves, which gives the first match in entry order and an iterator
    // that erase can take.
    auto found = std::find_if(entries_.begin(), entries_.end(), [bstrName](const Entry& entry) {
        return std::wcscmp(entry.name.c_str(), bstrName) == 0;
    });
    if (found != entries_.end()) {
        entries_.erase(found);
        // Erasing moves the later entries down by one, which makes their stored positions wrong.
        RebuildNameIndex();
    }
    return S_OK;
}

HRESULT PropertyBag::RemoveAll()
{
    entries_.clear();
    nameIndex_.clear();
    return S_OK;
}

HRESULT PropertyBag::Save()
{
    GlobalPersist::Save(*this);
    return S_OK;
}

bool PropertyBag::InRange(LONG index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < entries_.size();
}

PropertyBag::Entry* PropertyBag::FindByName(const wchar_t* name)
{
    // The search must compare exactly as the sort in RebuildNameIndex does, or it would miss names
    // that are there.
    auto found =
        std::lower_bound(nameIndex_.begin(), nameIndex_.end(), name, [this](std::size_t at, const wchar_t* key) {
            return std::wcscmp(entries_[at].name.c_str(), key) < 0;
        });
    // lower_bound gives the first name not below the one sought, which may be a different name, so
    // equality is checked separately.
    if (found == nameIndex_.end() || std::wcscmp(entries_[*found].name.c_str(), name) != 0)
        return nullptr;
    // The pointer is valid only until entries_ next changes.
    return &entries_[*found];
}

void PropertyBag::RebuildNameIndex()
{
    nameIndex_.resize(entries_.size());
    for (std::size_t at = 0; at < entries_.size(); ++at)
        nameIndex_[at] = at;
    // For names "b", "a", "b" the index becomes 1, 0, 2. The stable sort keeps equal names in
    // entry order, so a lookup of "b" reaches position 0.
    std::stable_sort(nameIndex_.begin(), nameIndex_.end(), [this](std::size_t left, std::size_t right) {
        return std::wcscmp(entries_[left].name.c_str(), entries_[right].name.c_str()) < 0;
    });
}
