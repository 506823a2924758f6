/*
 * Enumerates an automation collection through its Count and Item members. Create looks up both
 * names once, and later reads go through Invoke with the stored ids. The two Next overloads share
 * the loop in Fetch and differ only in how they store an item. position_ is the zero-based index
 * of the next item; Next and Skip advance it, Reset rewinds it and a clone starts from a copy of
 * it.
 */
#include "Lumaro/library/collections/EnumVariantObject.h"

namespace {
HRESULT LookUp(IDispatch* collection, const wchar_t* name, DISPID* dispId)
{
    // GetIDsOfNames takes non-const strings, hence the writable copy.
    std::wstring copy = name;
    LPOLESTR names[] = {copy.data()};
    return collection->GetIDsOfNames(IID_NULL, names, 1, 0, dispId);
}
}

HRESULT EnumVariantObject::Create(IDispatch* collection, IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    if (!collection)
        return E_INVALIDARG;
    DISPID countId = DISPID_UNKNOWN;
    DISPID itemId = DISPID_UNKNOWN;
    HRESULT hr = LookUp(collection, L"Count", &countId);
    if (SUCCEEDED(hr))
        hr = LookUp(collection, L"Item", &itemId);
    if (FAILED(hr))
        return hr;
    ComPtr<EnumVariantObject> created = MakeComObject<EnumVariantObject>(collection, countId, itemId, 0);
    if (!created)
        return E_OUTOFMEMORY;
    *enumerator = created->Identity();
    // Detach gives up the pointer without releasing it, so the object's reference passes to the
    // caller.
    created.Detach();
    return S_OK;
}

EnumVariantObject::EnumVariantObject(IDispatch* collection, DISPID countId, DISPID itemId, LONG position)
        : collection_(collection),
          countId_(countId),
          itemId_(itemId),
          position_(position)
{}

HRESULT EnumVariantObject::ReadCount(LONG* count)
{
    DISPPARAMS none{};
    Variant value;
    HRESULT hr = collection_->Invoke(countId_, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    if (SUCCEEDED(hr))
        hr = value.ChangeType(VT_I4);
    *count = SUCCEEDED(hr) ? value.lVal : 0;
    return hr;
}

HRESULT EnumVariantObject::ReadItem(LONG index, VARIANT* item)
{
    Variant argument(index);
    DISPPARAMS parameters{&argument, nullptr, 1, 0};
    // Both flags are set so that Item may be either a method or a property with an argument.
    const WORD kinds = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    return collection_->Invoke(itemId_, IID_NULL, 0, kinds, &parameters, item, nullptr, nullptr);
}

// Reads the count anew on each call, so changes to the collection between calls are noticed. With
// position 3, a total of 5 and a count of 4 it stores two items and returns S_FALSE.
template <class Store>
HRESULT EnumVariantObject::Fetch(ULONG count, ULONG* fetched, Store store)
{
    ULONG taken = 0;
    LONG total = 0;
    HRESULT hr = ReadCount(&total);
    while (SUCCEEDED(hr) && taken < count && position_ < total) {
        Variant item;
        hr = ReadItem(position_, &item);
        if (SUCCEEDED(hr))
            hr = store(taken, item);
        // The position moves only after an item was stored, so the next call tries a failed one
        // again. Items stored before the failure stay with the caller and are counted in fetched.
        if (SUCCEEDED(hr)) {
            ++position_;
            ++taken;
        }
    }
    if (fetched)
        *fetched = taken;
    if (FAILED(hr))
        return hr;
    return taken < count ? S_FALSE : S_OK;
}

HRESULT EnumVariantObject::Next(ULONG count, VARIANT* items, ULONG* fetched)
{
    if (!items && count > 0)
        return E_POINTER;
    return Fetch(count, fetched, [items](ULONG slot, Variant& item) {
        HRESULT hr = item.ChangeType(VT_DISPATCH);
        if (FAILED(hr))
            return hr;
        // VariantClear frees what the slot held and reads its type to do so, so the caller must
        // pass initialized variants.
        VariantClear(&items[slot]);
        item.Detach(&items[slot]);
        return S_OK;
    });
}

HRESULT EnumVariantObject::Next(ULONG count, IUnknown** items, ULONG* fetched)
{
    if (!items && count > 0)
        return E_POINTER;
    return Fetch(count, fetched, [items](ULONG slot, Variant& item) {
        if (item.vt != VT_UNKNOWN && item.vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        items[slot] = item.punkVal;
        // The reference now belongs to the caller's slot; marking the variant empty keeps its
        // destructor from releasing it.
        item.vt = VT_EMPTY;
        return S_OK;
    });
}

HRESULT EnumVariantObject::Skip(ULONG count)
{
    LONG total = 0;
    HRESULT hr = ReadCount(&total);
    if (FAILED(hr))
        return hr;
    // The comparison guards the subtraction: if the collection shrank below the position, nothing
    // remains and the position stays put.
    const ULONG remaining = position_ < total ? static_cast<ULONG>(total - position_) : 0;
    const ULONG skipped = count < remaining ? count : remaining;
    position_ += static_cast<LONG>(skipped);
    return skipped < count ? S_FALSE : S_OK;
}

HRESULT EnumVariantObject::Reset()
{
    position_ = 0;
    return S_OK;
}

ComPtr<EnumVariantObject> EnumVariantObject::Copy() const
{
    // The copy uses the same collection but advances on its own.
    return MakeComObject<EnumVariantObject>(collection_.Get(), countId_, itemId_, position_);
}

HRESULT EnumVariantObject::Clone(IEnumVARIANT** clone)
{
    if (!clone)
        return E_POINTER;
    ComPtr<EnumVariantObject> copy = Copy();
    *clone = copy ? static_cast<IEnumVARIANT*>(copy.Detach()) : nullptr;
    return *clone ? S_OK : E_OUTOFMEMORY;
}

HRESULT EnumVariantObject::Clone(IEnumUnknown** clone)
{
    if (!clone)
        return E_POINTER;
    ComPtr<EnumVariantObject> copy = Copy();
    *clone = copy ? static_cast<IEnumUnknown*>(copy.Detach()) : nullptr;
    return *clone ? S_OK : E_OUTOFMEMORY;
}
