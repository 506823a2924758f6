/*
 * Joins the COM side of a result item to its shared implementation. A call arrives through Face or
 * IItemSource, and the override here passes it unchanged to the ResultItemBase member of the same
 * name, which holds the state and does the work. The two protected hooks go the other way: they
 * give the shared code the object's own COM faces, which it needs to keep the item alive or to
 * pass it to others.
 */
#pragma once
// The COM object of a result item class: Face (ISearchResultItem or an interface that
// extends it) with its dispatch Table, IItemSource and any Extra faces, every shared
// member forwarded to ResultItemBase. A class that needs its own body for a member
// (GetContainer of the playlists, say) overrides it.
//
//   class BrowseItem final : public ResultItem<ISearchResultItem, SearchResultItemDispatch> { ... };
#include "Lumaro/library/items/ResultItemBase.h"
#include "platform/com/ComObject.h"

// Table is a reference template argument, so it must name an object with static storage duration.
// ResultItemBase stands beside the COM base rather than under it, so the shared code is compiled
// once and not for each Face.
template <class Face, const auto& Table, class... Extra>
class ResultItem : public ComObject<DispatchImpl<Face, Table>, IItemSource, Extra...>, public ResultItemBase {
    // ItemFace relies on this for its conversion. Face may be ISearchResultItem itself, since
    // is_base_of_v also holds for a class and itself.
    static_assert(std::is_base_of_v<ISearchResultItem, Face>, "a result item's face extends ISearchResultItem");

public:
    // The ResultItemBase:: qualifier is needed here and in every forwarder below: without it the
    // call would find this override again and recurse without end.
    HRESULT GetId(BSTR* pbstr) override { return ResultItemBase::GetId(pbstr); }
    HRESULT GetRefId(BSTR* pbstr) override { return ResultItemBase::GetRefId(pbstr); }
    HRESULT GetParentId(BSTR* pbstr) override { return ResultItemBase::GetParentId(pbstr); }
    HRESULT GetTitle(BSTR* pbstr) override { return ResultItemBase::GetTitle(pbstr); }
    HRESULT GetClass(BSTR* pbstr) override { return ResultItemBase::GetClass(pbstr); }
    HRESULT GetRes(BSTR* pbstr) override { return ResultItemBase::GetRes(pbstr); }
    HRESULT IsPlaylist(VARIANT_BOOL* pf) override { return ResultItemBase::IsPlaylist(pf); }
    HRESULT IsRestricted(VARIANT_BOOL* pf) override { return ResultItemBase::IsRestricted(pf); }
    HRESULT IsDerivedFromClass(BSTR bstrClass, VARIANT_BOOL* pf) override
    {
        return ResultItemBase::IsDerivedFromClass(bstrClass, pf);
    }
    HRESULT IsContainer(VARIANT_BOOL* pf) override { return ResultItemBase::IsContainer(pf); }
    HRESULT IsLocal(VARIANT_BOOL* pf) override { return ResultItemBase::IsLocal(pf); }
    HRESULT IsShared(VARIANT_BOOL* pf) override { return ResultItemBase::IsShared(pf); }
    // A class that overrides this can still call ResultItemBase::GetContainer for the ordinary
    // case.
    HRESULT GetContainer(BSTR bstrFilter, BSTR bstrSort, VARIANT_BOOL fAsync,
                         ISearchResultContainer** ppContainer) override
    {
        return ResultItemBase::GetContainer(bstrFilter, bstrSort, fAsync, ppContainer);
    }
    HRESULT GetDeviceId(BSTR* pbstr) override { return ResultItemBase::GetDeviceId(pbstr); }

    HRESULT GetPropertyStringValue(BSTR bstrProp, BSTR* pbstr) override
    {
        return ResultItemBase::GetPropertyStringValue(bstrProp, pbstr);
    }
    HRESULT GetPropertyDateValue(BSTR bstrProp, DATE* pdt) override
    {
        return ResultItemBase::GetPropertyDateValue(bstrProp, pdt);
    }
    HRESULT GetPropertyLongValue(BSTR bstrProp, LONG* pl) override
    {
        return ResultItemBase::GetPropertyLongValue(bstrProp, pl);
    }
    HRESULT GetPropertyDurationValue(BSTR bstrProp, LONG* plSecond) override
    {
        return ResultItemBase::GetPropertyDurationValue(bstrProp, plSecond);
    }
    HRESULT GetPropertyDescValue(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace, BSTR* pbstr) override
    {
        return ResultItemBase::GetPropertyDescValue(bstrId, bstrType, bstrNamespace, pbstr);
    }
    HRESULT GetProperties(BSTR bstrProp, ISearchResultProperties** ppProperties) override
    {
        return ResultItemBase::GetProperties(bstrProp, ppProperties);
    }
    // Editing runs in this order: StartPropertyChanges drops leftover edits, the Change and Remove
    // calls record new ones, and CommitPropertyChanges applies them together.
    HRESULT StartPropertyChanges() override { return ResultItemBase::StartPropertyChanges(); }
    HRESULT ChangePropertyStringValue(BSTR bstrProp, BSTR bstrValue) override
    {
        return ResultItemBase::ChangePropertyStringValue(bstrProp, bstrValue);
    }
    HRESULT ChangePropertyDateValue(BSTR bstrProp, DATE dtValue) override
    {
        return ResultItemBase::ChangePropertyDateValue(bstrProp, dtValue);
    }
    HRESULT ChangePropertyLongValue(BSTR bstrProp, LONG lValue) override
    {
        return ResultItemBase::ChangePropertyLongValue(bstrProp, lValue);
    }
    HRESULT ChangePropertyDurationValue(BSTR bstrProp, LONG lSecond) override
    {
        return ResultItemBase::ChangePropertyDurationValue(bstrProp, lSecond);
    }
    HRESULT ChangePropertyDescValue(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace, BSTR bstrValue) override
    {
        return ResultItemBase::ChangePropertyDescValue(bstrId, bstrType, bstrNamespace, bstrValue);
    }
    HRESULT RemoveProperty(BSTR bstrProp) override { return ResultItemBase::RemoveProperty(bstrProp); }
    HRESULT RemovePropertyDesc(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace) override
    {
        return ResultItemBase::RemovePropertyDesc(bstrId, bstrType, bstrNamespace);
    }
    HRESULT CommitPropertyChanges() override { return ResultItemBase::CommitPropertyChanges(); }
    HRESULT Destroy() override { return ResultItemBase::Destroy(); }
    HRESULT AdviseMetaDataChange(IDispatch* pDisp) override { return ResultItemBase::AdviseMetaDataChange(pDisp); }
    HRESULT UnadviseMetaDataChange(IDispatch* pDisp) override { return ResultItemBase::UnadviseMetaDataChange(pDisp); }
    HRESULT UpdateMetaData() override { return ResultItemBase::UpdateMetaData(); }

    // The object is lent and stays the item's; the origin comes with a reference that the caller
    // must release.
    HRESULT GetObject(MediaObject** object, IUpnpServiceClient** origin) override
    {
        return ResultItemBase::GetObject(object, origin);
    }
    HRESULT NotifyChanged() override { return ResultItemBase::NotifyChanged(); }

protected:
    // The cast goes through Face because this class inherits from several interfaces.
    // ResultItemBase can't make this conversion itself, as it doesn't know the class it is part
    // of.
    ISearchResultItem* ItemFace() override { return static_cast<Face*>(this); }
    // The face UpdateMetaData hands to the player, which reaches the media object through
    // GetObject.
    IItemSource* ItemSourceFace() override { return static_cast<IItemSource*>(this); }
};
