#pragma once
// The state and operations every result item class shares: the origin (the service
// client of the server holding the object), the owned media object, the owner, the
// recorded changes with their commit, and the metadata-change sinks. The COM faces come
// from ResultItem (ResultItem.h), which forwards every IBrowseItem / ISearchResultItem
// member here, so BrowseItem, the playlists and the media-data items run one body each.
//
// Items live on the UI thread: every operation but NotifyChanged is called there.
// NotifyChanged, from any thread, posts the call of the metadata-change sinks to the
// owner's UI thread; they run there, in advise order, with the item kept alive until
// they ran. An item without an owner calls them at once on the calling thread.
#include "Lumaro/library/items/PropertyChange.h"
#include "idl/ItemSource.h"
#include "idl/SearchResultItem.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AppObject;

class ResultItemBase {
public:
    ResultItemBase(const ResultItemBase&) = delete;
    ResultItemBase& operator=(const ResultItemBase&) = delete;

    // Set by the creator before the item is handed out. The owner and the origin are
    // held with a reference; either may be null.
    void SetOwner(AppObject* owner);
    void SetOrigin(IUpnpServiceClient* origin);
    void SetObject(std::unique_ptr<MediaObject> object);
    // Gives the object back (to a creator whose hand-over failed).
    std::unique_ptr<MediaObject> TakeObject();

    AppObject* Owner() const { return owner_; }
    IUpnpServiceClient* Origin() const { return origin_.Get(); }
    // The item's object; until the creator sets one (and after TakeObject) an empty
    // stand-in, so that every operation finds an object.
    MediaObject* Object() const { return object_ ? object_.get() : &standIn_; }
    // Commits so far; a properties collection made before the latest one is stale.
    std::uint64_t CommitCount() const { return commitCount_; }
    // Appends a change; E_INVALIDARG for a removal of "upnp:class", E_OUTOFMEMORY.
    HRESULT AddChange(PropertyChange change);

    // IBrowseItem
    HRESULT GetId(BSTR* pbstr);
    HRESULT GetRefId(BSTR* pbstr);
    HRESULT GetParentId(BSTR* pbstr);
    HRESULT GetTitle(BSTR* pbstr);
    HRESULT GetClass(BSTR* pbstr);
    HRESULT GetRes(BSTR* pbstr);
    HRESULT IsPlaylist(VARIANT_BOOL* pf);
    HRESULT IsRestricted(VARIANT_BOOL* pf);
    HRESULT IsDerivedFromClass(BSTR bstrClass, VARIANT_BOOL* pf);
    HRESULT IsContainer(VARIANT_BOOL* pf);
    HRESULT IsLocal(VARIANT_BOOL* pf);
    HRESULT IsShared(VARIANT_BOOL* pf);
    HRESULT GetContainer(BSTR bstrFilter, BSTR bstrSort, VARIANT_BOOL fAsync, ISearchResultContainer** ppContainer);
    HRESULT GetDeviceId(BSTR* pbstr);

    // ISearchResultItem
    HRESULT GetPropertyStringValue(BSTR bstrProp, BSTR* pbstr);
    HRESULT GetPropertyDateValue(BSTR bstrProp, DATE* pdt);
    HRESULT GetPropertyLongValue(BSTR bstrProp, LONG* pl);
    HRESULT GetPropertyDurationValue(BSTR bstrProp, LONG* plSecond);
    HRESULT GetPropertyDescValue(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace, BSTR* pbstr);
    HRESULT GetProperties(BSTR bstrProp, ISearchResultProperties** ppProperties);
    HRESULT StartPropertyChanges();
    HRESULT ChangePropertyStringValue(BSTR bstrProp, BSTR bstrValue);
    HRESULT ChangePropertyDateValue(BSTR bstrProp, DATE dtValue);
    HRESULT ChangePropertyLongValue(BSTR bstrProp, LONG lValue);
    HRESULT ChangePropertyDurationValue(BSTR bstrProp, LONG lSecond);
    HRESULT ChangePropertyDescValue(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace, BSTR bstrValue);
    HRESULT RemoveProperty(BSTR bstrProp);
    HRESULT RemovePropertyDesc(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace);
    HRESULT CommitPropertyChanges();
    HRESULT Destroy();
    HRESULT AdviseMetaDataChange(IDispatch* pDisp);
    HRESULT UnadviseMetaDataChange(IDispatch* pDisp);
    HRESULT UpdateMetaData();

    // IItemSource
    HRESULT GetObject(MediaObject** object, IUpnpServiceClient** origin);
    HRESULT NotifyChanged();

protected:
    ResultItemBase() = default;
    ~ResultItemBase();

    // The item's faces, given by the COM class around it.
    virtual ISearchResultItem* ItemFace() = 0;
    virtual IItemSource* ItemSourceFace() = 0;

private:
    // Records a change of the first element named bstrProp (or an addition).
    HRESULT RecordChange(BSTR bstrProp, std::wstring value, bool removal);
    HRESULT RecordDescChange(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace, std::wstring value, bool removal);
    void RunMetaDataSinks();

    AppObject* owner_ = nullptr;
    // Keeps the owner alive while the item lives.
    ComPtr<IUnknown> ownerReference_;
    ComPtr<IUpnpServiceClient> origin_;
    std::unique_ptr<MediaObject> object_;
    mutable MediaObject standIn_;
    std::vector<PropertyChange> changes_;
    std::uint64_t commitCount_ = 0;
    std::vector<ComPtr<IDispatch>> metaDataSinks_;
};
