/*
 * Collects the objects that a browse or search delivers through Take and hands them to scripts by
 * index. Each get_Item makes a new wrapper that borrows the object and holds a reference to this
 * list, so the list outlives its wrappers. get_Count reports the objects held here, whereas
 * get_total and get_returned report the numbers the store wrote.
 */
#include "medialib/scripting/DBResultList.h"

#include "medialib/scripting/DBObjectWrapper.h"

#include <new>

HRESULT DBResultList::Take(std::unique_ptr<MediaObject>&& object)
{
    try {
        // If the vector cannot grow, the object is not moved and stays with the caller.
        objects_.push_back(std::move(object));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT DBResultList::GetWrapper(DBWrapper** wrapper)
{
    if (!wrapper)
        return E_POINTER;
    *wrapper = this;
    return S_OK;
}

HRESULT DBResultList::get__NewEnum(IUnknown** ppEnum)
{
    return DBCollectionEnumerator::Create(this, Identity(), ppEnum);
}

HRESULT DBResultList::get_Count(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = ItemCount();
    return S_OK;
}

HRESULT DBResultList::get_Item(LONG iitem, IDispatch** ppobj)
{
    if (!ppobj)
        return E_POINTER;
    *ppobj = nullptr;
    if (iitem < 0 || iitem >= ItemCount())
        return E_INVALIDARG;
    // The wrapper points at the object itself, not at its slot in the vector, so later growth of
    // the list does not disturb it.
    ComPtr<DBObjectWrapper> wrapper =
        MakeComObject<DBObjectWrapper>(objects_[static_cast<size_t>(iitem)].get(), Identity());
    if (!wrapper)
        return E_OUTOFMEMORY;
    *ppobj = static_cast<ILumaroDBObject*>(wrapper.Detach());
    return S_OK;
}

HRESULT DBResultList::get_total(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(total);
    return S_OK;
}

HRESULT DBResultList::get_returned(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(returned);
    return S_OK;
}
