/*
 * Gives scripts access to one attribute's name, namespace and value, reading and writing the
 * MediaAttribute itself with no copy in between. A wrapper starts with its own attribute or with
 * one held by an owner; MoveTo turns the first kind into the second. The destructor tells the
 * owner that this wrapper no longer shows the attribute.
 */
#include "medialib/scripting/DBAttributeWrapper.h"

HRESULT CopyIdText(const IdString& text, BSTR* target)
{
    if (!target)
        return E_POINTER;
    *target = nullptr;
    // A text that was never set succeeds with a null BSTR, which keeps it apart from a text that
    // was set to empty.
    if (!text.textSet)
        return S_OK;
    return Bstr(text.GetText()).CopyTo(target);
}

void SetIdText(IdString& text, BSTR value)
{
    text.SetText(BstrView(value));
}

// attribute_ is declared before owned_ and so is initialized first, while the parameter still
// holds the attribute; in the other order get() would return null.
DBAttributeWrapper::DBAttributeWrapper(std::unique_ptr<MediaAttribute> owned)
        : attribute_(owned.get()),
          owned_(std::move(owned))
{}

DBAttributeWrapper::DBAttributeWrapper(MediaAttribute* attribute, DBAttributeOwner* owner, IUnknown* ownerObject)
        : attribute_(attribute),
          owner_(owner),
          ownerObject_(ownerObject)
{}

DBAttributeWrapper::~DBAttributeWrapper()
{
    // ownerObject_ is released after this body has run, so the owner is still alive for the call.
    if (owner_)
        owner_->HideAttribute(attribute_);
}

// attribute_ stays valid because the same object passes to the new owner. Call this on a wrapper
// without an owner: otherwise owned_ is already empty and null is returned.
std::unique_ptr<MediaAttribute> DBAttributeWrapper::MoveTo(DBAttributeOwner* owner, IUnknown* ownerObject)
{
    owner_ = owner;
    ownerObject_ = ownerObject;
    return std::move(owned_);
}

HRESULT DBAttributeWrapper::GetWrapper(DBWrapper** wrapper)
{
    // The pointer is handed out without a new reference, so it is good only while the caller keeps
    // the wrapper alive.
    if (!wrapper)
        return E_POINTER;
    *wrapper = this;
    return S_OK;
}

HRESULT DBAttributeWrapper::Clone(IDispatch** ppattrib)
{
    if (!ppattrib)
        return E_POINTER;
    *ppattrib = nullptr;
    // The copy gets a wrapper without an owner, even when this attribute has one, so it can be
    // inserted into another element.
    std::unique_ptr<MediaAttribute> copy;
    HRESULT hr = attribute_->Clone(&copy);
    if (FAILED(hr))
        return hr;
    *ppattrib = MakeComObject<DBAttributeWrapper>(std::move(copy)).Detach();
    return *ppattrib ? S_OK : E_OUTOFMEMORY;
}

HRESULT DBAttributeWrapper::get_name(BSTR* pbstr)
{
    return CopyIdText(attribute_->name, pbstr);
}

HRESULT DBAttributeWrapper::put_name(BSTR bstr)
{
    SetIdText(attribute_->name, bstr);
    return S_OK;
}

HRESULT DBAttributeWrapper::get_uri(BSTR* pbstr)
{
    return CopyIdText(attribute_->namespaceUri, pbstr);
}

HRESULT DBAttributeWrapper::put_uri(BSTR bstr)
{
    SetIdText(attribute_->namespaceUri, bstr);
    return S_OK;
}

HRESULT DBAttributeWrapper::get_value(BSTR* pbstr)
{
    return CopyIdText(attribute_->value, pbstr);
}

HRESULT DBAttributeWrapper::put_value(BSTR bstr)
{
    SetIdText(attribute_->value, bstr);
    return S_OK;
}
