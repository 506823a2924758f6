/*
 * Keeps an ordered list of element references that a script fills and the database later reads by
 * position. The enumerator gets the list as a DBCollection, and ItemAt goes through get_Item, so
 * both routes check the index and count references in the same way.
 */
#include "medialib/scripting/DBElementList.h"

#include <new>

HRESULT DBElementList::GetWrapper(DBWrapper** wrapper)
{
    if (!wrapper)
        return E_POINTER;
    *wrapper = this;
    return S_OK;
}

HRESULT DBElementList::ItemAt(LONG index, IDispatch** item)
{
    // An index out of range makes get_Item return before it writes its output, so the local starts
    // as null and the caller then receives null with the error.
    ILumaroDBElement* element = nullptr;
    HRESULT hr = get_Item(index, &element);
    *item = element;
    return hr;
}

HRESULT DBElementList::get__NewEnum(IUnknown** ppEnum)
{
    return DBCollectionEnumerator::Create(this, Identity(), ppEnum);
}

HRESULT DBElementList::get_Count(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = ItemCount();
    return S_OK;
}

HRESULT DBElementList::get_Item(LONG iitem, ILumaroDBElement** ppel)
{
    if (iitem < 0 || iitem >= ItemCount())
        return E_INVALIDARG;
    // A null ppel with a valid index succeeds, and no reference is taken.
    if (!ppel)
        return S_OK;
    *ppel = entries_[static_cast<size_t>(iitem)].Get();
    if (*ppel)
        (*ppel)->AddRef();
    return S_OK;
}

HRESULT DBElementList::AddElement(VARIANT varEl)
{
    const VARIANT* value = varEl.vt == (VT_BYREF | VT_VARIANT) && varEl.pvarVal ? varEl.pvarVal : &varEl;
    ComPtr<ILumaroDBElement> element;
    // punkVal also reads a VT_DISPATCH value: IDispatch derives from IUnknown and both pointers
    // share the union's storage.
    if ((value->vt == VT_UNKNOWN || value->vt == VT_DISPATCH) && value->punkVal) {
        ComPtr<ILumaroDBObject> object;
        if (SUCCEEDED(value->punkVal->QueryInterface(ILumaroDBObject::Iid, reinterpret_cast<void**>(&object))))
            return E_INVALIDARG;
        // The result is ignored on purpose: without the interface, element stays null and the null
        // is appended, which keeps later entries at their positions.
        value->punkVal->QueryInterface(ILumaroDBElement::Iid, reinterpret_cast<void**>(&element));
    }
    try {
        entries_.push_back(std::move(element));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
