#include "Lumaro/library/items/ResultItemBase.h"

#include "Lumaro/library/AppObject.h"

ResultItemBase::~ResultItemBase() = default;

void ResultItemBase::SetOwner(AppObject* owner)
{
    owner_ = owner;
    ownerReference_ = owner ? owner->Identity() : nullptr;
}

void ResultItemBase::SetOrigin(IUpnpServiceClient* origin)
{
    origin_ = origin;
}

void ResultItemBase::SetObject(std::unique_ptr<MediaObject> object)
{
    object_ = std::move(object);
}

std::unique_ptr<MediaObject> ResultItemBase::TakeObject()
{
    return std::move(object_);
}

HRESULT ResultItemBase::AddChange(PropertyChange change)
{
    changes_.push_back(std::move(change));
    return S_OK;
}

HRESULT ResultItemBase::GetId(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetRefId(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetParentId(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetTitle(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetClass(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetRes(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::IsPlaylist(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::IsRestricted(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::IsDerivedFromClass(BSTR, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::IsContainer(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::IsLocal(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::IsShared(VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetContainer(BSTR, BSTR, VARIANT_BOOL, ISearchResultContainer**)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetDeviceId(BSTR*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetPropertyStringValue(BSTR, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetPropertyDateValue(BSTR, DATE*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetPropertyLongValue(BSTR, LONG*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetPropertyDurationValue(BSTR, LONG*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetPropertyDescValue(BSTR, BSTR, BSTR, BSTR*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetProperties(BSTR, ISearchResultProperties**)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::StartPropertyChanges()
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::ChangePropertyStringValue(BSTR, BSTR)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::ChangePropertyDateValue(BSTR, DATE)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::ChangePropertyLongValue(BSTR, LONG)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::ChangePropertyDurationValue(BSTR, LONG)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::ChangePropertyDescValue(BSTR, BSTR, BSTR, BSTR)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::RemoveProperty(BSTR)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::RemovePropertyDesc(BSTR, BSTR, BSTR)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::CommitPropertyChanges()
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::Destroy()
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::AdviseMetaDataChange(IDispatch*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::UnadviseMetaDataChange(IDispatch*)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::UpdateMetaData()
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::GetObject(MediaObject**, IUpnpServiceClient**)
{
    return E_NOTIMPL;
}

HRESULT ResultItemBase::NotifyChanged()
{
    return E_NOTIMPL;
}

void ResultItemBase::RunMetaDataSinks()
{
}
