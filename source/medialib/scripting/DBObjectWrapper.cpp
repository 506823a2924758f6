/*
 * Gives scripts one media object and edits its element list in place. Elements enter through
 * InsertElementAt, which takes them out of an ownerless wrapper, and are shown through GetElement,
 * which makes a wrapper that borrows the element. Both record the showing wrapper in elements_,
 * and that wrapper's destructor takes the count back through HideElement. RemoveElementAt relies
 * on these counts to decide whether a removed element lives on.
 */
#include "medialib/scripting/DBObjectWrapper.h"

#include "medialib/scripting/DBAttributeWrapper.h"
#include "medialib/scripting/DBElementWrapper.h"

namespace {
constexpr DWORD kLowWordMask = 0xFFFF;
}

// object_ is declared before owned_, so it copies the pointer before the move empties the
// parameter; core_ is declared after both and can use object_. Reordering the members would break
// this.
DBObjectWrapper::DBObjectWrapper(std::unique_ptr<MediaObject> owned)
        : object_(owned.get()),
          owned_(std::move(owned)),
          core_(object_, Identity())
{}

DBObjectWrapper::DBObjectWrapper(MediaObject* object, IUnknown* ownerObject)
        : object_(object),
          ownerObject_(ownerObject),
          core_(object_, Identity())
{}

HRESULT DBObjectWrapper::GetWrapper(DBWrapper** wrapper)
{
    if (!wrapper)
        return E_POINTER;
    *wrapper = this;
    return S_OK;
}

HRESULT DBObjectWrapper::Clone(IDispatch** ppel)
{
    if (!ppel)
        return E_POINTER;
    *ppel = nullptr;
    std::unique_ptr<MediaObject> copy;
    HRESULT hr = object_->Clone(&copy);
    if (FAILED(hr))
        return hr;
    // The copy belongs to the new wrapper and has no owner object, so it does not depend on the
    // list or object it came from.
    ComPtr<DBObjectWrapper> wrapper = MakeComObject<DBObjectWrapper>(std::move(copy));
    if (!wrapper)
        return E_OUTOFMEMORY;
    *ppel = static_cast<ILumaroDBObject*>(wrapper.Detach());
    return S_OK;
}

HRESULT DBObjectWrapper::get_Class(BSTR* pbstr)
{
    return CopyIdText(object_->upnpClass, pbstr);
}

HRESULT DBObjectWrapper::put_Class(BSTR bstr)
{
    SetIdText(object_->upnpClass, bstr);
    return S_OK;
}

HRESULT DBObjectWrapper::get_id(BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    return Bstr(object_->objectId.GetText()).CopyTo(pbstr);
}

HRESULT DBObjectWrapper::get_parentId(BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    return Bstr(object_->parentId.GetText()).CopyTo(pbstr);
}

HRESULT DBObjectWrapper::IsContainer(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = object_->IsContainer() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT DBObjectWrapper::SetContainer(LONG f)
{
    // VARIANT_TRUE (-1) masks to 0xFFFF and sets the flag, while 65536 masks to 0 and clears it.
    object_->SetContainer((static_cast<DWORD>(f) & kLowWordMask) != 0);
    return S_OK;
}

HRESULT DBObjectWrapper::GetCChild(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(object_->GetChildCount());
    return S_OK;
}

HRESULT DBObjectWrapper::InsertElementAt(IDispatch* pel, LONG i)
{
    ComPtr<ILumaroDBObject> object;
    if (!pel || SUCCEEDED(pel->QueryInterface(ILumaroDBObject::Iid, reinterpret_cast<void**>(&object))))
        return E_INVALIDARG;
    DBWrapper* wrapper = FindDBWrapper(pel);
    if (!wrapper)
        return E_INVALIDARG;
    DBElementWrapper* element = wrapper->AsElement();
    if (!element)
        return S_OK;
    auto& elements = object_->elements;
    // An index equal to the size is allowed and appends: with three elements, 0 to 3 pass and 4 is
    // refused. An element with an owner is refused because its wrapper has nothing to hand over.
    if (element->HasOwner() || i < 0 || static_cast<size_t>(i) > elements.size())
        return E_INVALIDARG;
    MediaElement* shown = element->Element();
    // Growing first means a failed allocation throws while the wrapper still owns its element. The
    // insert then finds room and does not reallocate.
    elements.reserve(elements.size() + 1);
    elements.insert(elements.begin() + i, element->MoveTo(this, Identity()));
    // The script's wrapper now borrows the element and will call HideElement when it goes, so it
    // has to be counted here.
    elements_.Show(shown);
    return S_OK;
}

HRESULT DBObjectWrapper::AddElement(IDispatch* pel)
{
    return InsertElementAt(pel, static_cast<LONG>(object_->elements.size()));
}

HRESULT DBObjectWrapper::RemoveElementAt(LONG Item)
{
    auto& elements = object_->elements;
    if (Item < 0 || static_cast<size_t>(Item) >= elements.size())
        return E_INVALIDARG;
    // Taken out before the erase, which would otherwise destroy an element that a wrapper may
    // still show. Detach keeps it if elements_ has a record of it; if not, it is destroyed when
    // that call ends.
    std::unique_ptr<MediaElement> removed = std::move(elements[static_cast<size_t>(Item)]);
    elements.erase(elements.begin() + Item);
    elements_.Detach(std::move(removed));
    return S_OK;
}

HRESULT DBObjectWrapper::GetElementCount(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(object_->elements.size());
    return S_OK;
}

HRESULT DBObjectWrapper::GetElement(LONG Item, IDispatch** ppel)
{
    if (!ppel)
        return E_POINTER;
    *ppel = nullptr;
    if (Item < 0 || static_cast<size_t>(Item) >= object_->elements.size())
        return E_INVALIDARG;
    MediaElement* element = object_->elements[static_cast<size_t>(Item)].get();
    ComPtr<DBElementWrapper> wrapper = MakeComObject<DBElementWrapper>(element, this, Identity());
    if (!wrapper)
        return E_OUTOFMEMORY;
    // Counted only once the wrapper exists, so a failed creation leaves no count behind. Two calls
    // for the same element give a count of 2, and both wrappers must go before the record is
    // dropped.
    elements_.Show(element);
    *ppel = static_cast<ILumaroDBElement*>(wrapper.Detach());
    return S_OK;
}
