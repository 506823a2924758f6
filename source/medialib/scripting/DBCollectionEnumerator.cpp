/*
 * Hands out a collection's items in order from a stored index. Both Next overloads run through
 * Fetch and differ in how a slot is filled. The collection is reached through a plain pointer,
 * while a counted reference to its COM object keeps it alive; clones take their own reference and
 * then move independently.
 */
#include "medialib/scripting/DBCollectionEnumerator.h"

DBCollectionEnumerator::DBCollectionEnumerator(DBCollection* collection, IUnknown* collectionObject, LONG index)
        : collection_(collection),
          collectionObject_(collectionObject),
          index_(index)
{}

HRESULT DBCollectionEnumerator::Create(DBCollection* collection, IUnknown* collectionObject, IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    // The ComPtr holds the new object until its identity pointer is known; Detach then leaves that
    // reference to the caller.
    ComPtr<DBCollectionEnumerator> created = MakeComObject<DBCollectionEnumerator>(collection, collectionObject);
    *enumerator = created ? created->Identity() : nullptr;
    if (!*enumerator)
        return E_OUTOFMEMORY;
    created.Detach();
    return S_OK;
}

// Passes up to count items to store and moves the index past them. With 5 items, index 3 and a
// count of 4, two items are stored, fetched becomes 2, the index ends at 5 and the result is
// S_FALSE. A count of 0 gives S_OK.
template <class Store>
HRESULT DBCollectionEnumerator::Fetch(ULONG count, ULONG* fetched, Store store)
{
    ULONG taken = 0;
    LONG total = collection_->ItemCount();
    while (index_ < total && taken < count) {
        IDispatch* item = nullptr;
        HRESULT hr = collection_->ItemAt(index_, &item);
        if (FAILED(hr))
            return hr;
        store(taken, item);
        ++index_;
        ++taken;
    }
    // The caller may pass null when it does not need the number.
    if (fetched)
        *fetched = taken;
    return taken < count ? S_FALSE : S_OK;
}

HRESULT DBCollectionEnumerator::Next(ULONG count, VARIANT* items, ULONG* fetched)
{
    if (!items)
        return E_POINTER;
    // The reference that came with the item moves into the VARIANT, so the caller releases it by
    // clearing the slot. VariantInit comes first because the array may hold uninitialized memory.
    return Fetch(count, fetched, [items](ULONG slot, IDispatch* item) {
        VariantInit(&items[slot]);
        items[slot].vt = VT_DISPATCH;
        items[slot].pdispVal = item;
    });
}

HRESULT DBCollectionEnumerator::Next(ULONG count, IUnknown** items, ULONG* fetched)
{
    if (!items)
        return E_POINTER;
    // No reference is added here: the one from ItemAt becomes the caller's.
    return Fetch(count, fetched, [items](ULONG slot, IDispatch* item) { items[slot] = item; });
}

HRESULT DBCollectionEnumerator::Skip(ULONG count)
{
    index_ += static_cast<LONG>(count);
    return S_OK;
}

HRESULT DBCollectionEnumerator::Reset()
{
    index_ = 0;
    return S_OK;
}

// The clone starts at the current index, so both enumerators go on from the same item.
HRESULT DBCollectionEnumerator::Clone(IEnumVARIANT** clone)
{
    if (!clone)
        return E_POINTER;
    *clone = MakeComObject<DBCollectionEnumerator>(collection_, collectionObject_.Get(), index_).Detach();
    return *clone ? S_OK : E_OUTOFMEMORY;
}

HRESULT DBCollectionEnumerator::Clone(IEnumUnknown** clone)
{
    if (!clone)
        return E_POINTER;
    *clone = MakeComObject<DBCollectionEnumerator>(collection_, collectionObject_.Get(), index_).Detach();
    return *clone ? S_OK : E_OUTOFMEMORY;
}
