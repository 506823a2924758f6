/*
 * Shows one media element to scripts in one of two states: owning it, or borrowing it from an
 * owner that the wrapper keeps alive and tells when it goes. MoveTo turns the first state into the
 * second, and Clone makes a new wrapper in the first.
 */
#include "medialib/scripting/DBElementWrapper.h"

DBElementWrapper::DBElementWrapper(std::unique_ptr<MediaElement> owned)
        : owned_(std::move(owned)),
          core_(owned_.get(), Identity())
{}

DBElementWrapper::DBElementWrapper(MediaElement* element, DBElementOwner* owner, IUnknown* ownerObject)
        : owner_(owner),
          ownerObject_(ownerObject),
          core_(element, Identity())
{}

DBElementWrapper::~DBElementWrapper()
{
    // The body runs before the members are destroyed, so ownerObject_ still holds the owner while
    // it is told.
    if (owner_)
        owner_->HideElement(core_.Element());
}

std::unique_ptr<MediaElement> DBElementWrapper::MoveTo(DBElementOwner* owner, IUnknown* ownerObject)
{
    owner_ = owner;
    ownerObject_ = ownerObject;
    // The element keeps its address, so core_ stays valid after the move. A wrapper that already
    // has an owner has nothing in owned_ and would return null, so callers check HasOwner first.
    return std::move(owned_);
}

HRESULT DBElementWrapper::GetWrapper(DBWrapper** wrapper)
{
    if (!wrapper)
        return E_POINTER;
    *wrapper = this;
    return S_OK;
}

HRESULT DBElementWrapper::Clone(IDispatch** ppel)
{
    if (!ppel)
        return E_POINTER;
    *ppel = nullptr;
    std::unique_ptr<MediaElement> copy;
    HRESULT hr = core_.Element()->Clone(&copy);
    if (FAILED(hr))
        return hr;
    ComPtr<DBElementWrapper> wrapper = MakeComObject<DBElementWrapper>(std::move(copy));
    if (!wrapper)
        return E_OUTOFMEMORY;
    *ppel = static_cast<ILumaroDBElement*>(wrapper.Detach());
    return S_OK;
}
