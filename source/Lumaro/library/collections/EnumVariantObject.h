#pragma once
// The enumerator behind every library collection's _NewEnum: one object with an
// IEnumUnknown face (also its IUnknown) and an IEnumVARIANT face that share one
// position. It calls the collection's "Count" and "Item" through IDispatch, so any
// collection with those two members can hand it out. Next reads Count on every call:
// items added or removed behind the position show up or vanish.
//
// Next stores items as VT_DISPATCH VARIANTs (clearing what each slot held) or as the
// interface pointers that Item answered, each with a reference; the first failing Item
// ends the call with its error. Next and Skip answer S_FALSE when they moved fewer than
// asked. Clone makes an enumerator at the same position over the same collection,
// returned through the face it was asked from. Used on the UI thread only.
#include "platform/com/ComObject.h"

class EnumVariantObject final : public ComObject<IEnumUnknown, IEnumVARIANT> {
public:
    // A new enumerator at position 0 with a reference to the collection, as IUnknown.
    // E_POINTER for a null out pointer, E_INVALIDARG for a null collection, the
    // collection's error when it can't name Count or Item, E_OUTOFMEMORY.
    static HRESULT Create(IDispatch* collection, IUnknown** enumerator);

    EnumVariantObject(IDispatch* collection, DISPID countId, DISPID itemId, LONG position);

    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override;
    HRESULT Next(ULONG count, IUnknown** items, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** clone) override;
    HRESULT Clone(IEnumUnknown** clone) override;

private:
    HRESULT ReadCount(LONG* count);
    HRESULT ReadItem(LONG index, VARIANT* item);
    // Fetches up to count items, handing each to store(slot, item), which takes it.
    template <class Store>
    HRESULT Fetch(ULONG count, ULONG* fetched, Store store);
    ComPtr<EnumVariantObject> Copy() const;

    ComPtr<IDispatch> collection_;
    const DISPID countId_;
    const DISPID itemId_;
    LONG position_;
};
