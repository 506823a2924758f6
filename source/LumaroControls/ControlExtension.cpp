/*
 * Implements the class's two sets of IUnknown operations around a single count. InnerUnknown owns
 * the count and the object's lifetime, while the IControlExtension side forwards to controlling_,
 * which is the outer object or, when there is none, InnerUnknown itself.
 */
#include "LumaroControls/ControlExtension.h"

#include "LumaroControls/ControlFactory.h"

// The outer pointer is kept without AddRef: the outer object owns this one, and a counted pointer
// back would keep both alive forever.
ControlExtension::ControlExtension(IUnknown* outer) : controlling_(outer ? outer : &inner_)
{}

HRESULT ControlExtension::InnerUnknown::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (riid == IUnknown::Iid)
        *object = static_cast<IUnknown*>(this);
    else if (riid == IControlExtension::Iid)
        *object = static_cast<IControlExtension*>(&owner_);
    else
        return E_NOINTERFACE;
    // Counting through the returned pointer charges the right owner: IUnknown counts here,
    // IControlExtension counts on controlling_.
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
}

ULONG ControlExtension::InnerUnknown::AddRef()
{
    return owner_.refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG ControlExtension::InnerUnknown::Release()
{
    const ULONG remaining = owner_.refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // The count starts at 0, so the creator must take a reference before anything releases one.
    // Deleting the owner destroys this member too, so only the local is used afterwards.
    if (remaining == 0)
        delete &owner_;
    return remaining;
}

HRESULT ControlExtension::QueryInterface(REFIID riid, void** object)
{
    return controlling_->QueryInterface(riid, object);
}

ULONG ControlExtension::AddRef()
{
    return controlling_->AddRef();
}

ULONG ControlExtension::Release()
{
    return controlling_->Release();
}

HRESULT ControlExtension::CreateControl(BSTR elementName, BSTR nameSpace, IControlElement** control)
{
    return CreateControlByName(elementName, nameSpace, control);
}

HRESULT ControlExtension::GetTypeLibInfo(GUID* library, LONG* major, LONG* minor)
{
    *library = LIBID_LumaroUIControls;
    *major = kLumaroUIControlsMajor;
    *minor = kLumaroUIControlsMinor;
    return S_OK;
}
