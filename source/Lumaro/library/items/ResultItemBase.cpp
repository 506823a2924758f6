/*
 * Implements the behaviour that result items share, around one media object, the client it came
 * from and the owning application object. Getters read the media object directly. Edits are
 * recorded with the element they aim at and wait in changes_ until CommitPropertyChanges applies
 * them to the object and then sends the old and new elements to the origin's server. Each
 * successful application raises commitCount_, which outdates existing PropertiesCollection
 * objects. Metadata listeners are a separate list, run by NotifyChanged on the UI thread when
 * there is an owner.
 */
#include "Lumaro/library/items/ResultItemBase.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/ItemContainer.h"
#include "Lumaro/library/items/ChangeCommit.h"
#include "Lumaro/library/items/ChangeSink.h"
#include "Lumaro/library/items/DescValue.h"
#include "Lumaro/library/items/ItemClass.h"
#include "Lumaro/library/items/ItemText.h"
#include "Lumaro/library/items/PropertiesCollection.h"
#include "common/TraceLog.h"
#include "common/UpnpValue.h"
#include "idl/ContentDirectoryClient.h"
#include "idl/MediaServerEntry.h"
#include "medialib/didl/MediaClass.h"
#include "platform/com/ComIdentity.h"

#include <algorithm>
#include <new>
#include <optional>

namespace {

// A property name of the getters: the element name, and after the first "@" the
// attribute name.
struct PropertyName {
    // "res@duration" gives element "res" and attribute "duration"; "@id" gives an empty element.
    // Both are views into the BSTR, which must outlive this object.
    explicit PropertyName(BSTR text)
    {
        const std::wstring_view whole = BstrView(text);
        const std::size_t at = whole.find(L'@');
        // Without an "@", at is npos and substr takes the whole text.
        element = whole.substr(0, at);
        if (at != std::wstring_view::npos)
            attribute = whole.substr(at + 1);
    }
    std::wstring_view element;
    std::wstring_view attribute;
};

// The value a getter reads. The object's own id, parentID and refID are fields of the
// object, not attributes: "@id" and its kind read them there.
std::wstring_view PropertyValue(const MediaObject& object, BSTR text)
{
    const PropertyName name(text);
    if (name.element.empty()) {
        if (name.attribute == L"id")
            return object.objectId.GetText();
        if (name.attribute == L"parentID")
            return object.parentId.GetText();
        if (name.attribute == L"refID")
            return object.refId.GetText();
    }
    // Other names with an empty element part, such as "@restricted", also end up here.
    return object.GetElementValue(name.element, name.attribute);
}

} // namespace

ResultItemBase::~ResultItemBase() = default;

// Both fields change together. With a null owner, NotifyChanged runs the sinks on the calling
// thread and UpdateMetaData does nothing.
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
    // This frees the previous object, into which recorded changes and PropertiesCollection hold
    // pointers. Neither changes_ nor commitCount_ is touched, so the object must be set before any
    // of those exist.
    object_ = std::move(object);
}

// Leaves object_ null, so GetObject then succeeds with a null object and GetMediaIdForItem answers
// E_FAIL.
std::unique_ptr<MediaObject> ResultItemBase::TakeObject()
{
    return std::move(object_);
}

HRESULT ResultItemBase::AddChange(PropertyChange change)
{
    // Edits from RecordChange, RecordDescChange and PropertiesCollection all pass here, so the
    // class can't be removed by any of these routes. Replacing its value is allowed.
    if (change.removal && !change.desc && change.name == L"upnp:class")
        return E_INVALIDARG;
    try {
        changes_.push_back(std::move(change));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ResultItemBase::GetId(BSTR* pbstr)
{
    return CopyItemText(Object()->objectId.GetText(), pbstr);
}

HRESULT ResultItemBase::GetRefId(BSTR* pbstr)
{
    return CopyItemText(Object()->refId.GetText(), pbstr);
}

HRESULT ResultItemBase::GetParentId(BSTR* pbstr)
{
    return CopyItemText(Object()->parentId.GetText(), pbstr);
}

HRESULT ResultItemBase::GetTitle(BSTR* pbstr)
{
    return CopyItemText(Object()->GetElementValue(L"dc:title", {}), pbstr);
}

HRESULT ResultItemBase::GetClass(BSTR* pbstr)
{
    return CopyItemText(Object()->upnpClass.GetText(), pbstr);
}

HRESULT ResultItemBase::GetRes(BSTR* pbstr)
{
    return CopyItemText(Object()->GetElementValue(L"res", {}), pbstr);
}

HRESULT ResultItemBase::IsPlaylist(VARIANT_BOOL* pf)
{
    return SetItemFlag(IsPlaylistClass(Object()->upnpClass.GetText()), pf);
}

HRESULT ResultItemBase::IsRestricted(VARIANT_BOOL* pf)
{
    return SetItemFlag(Object()->IsRestricted(), pf);
}

HRESULT ResultItemBase::IsDerivedFromClass(BSTR bstrClass, VARIANT_BOOL* pf)
{
    if (!bstrClass)
        return E_INVALIDARG;
    // The object's class goes first and the class asked about second, the same order as in
    // IsPlaylistClass.
    return SetItemFlag(MediaClass::IsPrefixOf(Object()->upnpClass.GetText(), BstrView(bstrClass)), pf);
}

HRESULT ResultItemBase::IsContainer(VARIANT_BOOL* pf)
{
    return SetItemFlag(Object()->IsContainer(), pf);
}

HRESULT ResultItemBase::IsLocal(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    // The output isn't written without an origin, so a caller must preset it to the answer it
    // wants for that case.
    if (!origin_)
        return S_OK;
    BOOL onThisMachine = FALSE;
    const HRESULT hr = origin_->IsOnThisMachine(&onThisMachine);
    if (FAILED(hr))
        return hr;
    return SetItemFlag(onThisMachine != FALSE, pf);
}

HRESULT ResultItemBase::IsShared(VARIANT_BOOL* pf)
{
    return SetItemFlag(Object()->GetSharingMode() == 1, pf);
}

HRESULT ResultItemBase::GetContainer(BSTR bstrFilter, BSTR bstrSort, VARIANT_BOOL fAsync,
                                     ISearchResultContainer** ppContainer)
{
    ItemContainer::Facts facts;
    VARIANT_BOOL flag = VARIANT_FALSE;
    facts.container = SUCCEEDED(IsContainer(&flag)) && flag == VARIANT_TRUE;
    facts.local = SUCCEEDED(IsLocal(&flag)) && flag == VARIANT_TRUE;
    // Failures aren't checked: a text that can't be allocated stays null and the container is
    // opened all the same.
    GetId(&facts.id);
    GetParentId(&facts.parentId);
    GetTitle(&facts.title);
    return ItemContainer::Open(owner_, origin_.Get(), std::move(facts), bstrFilter, bstrSort, fAsync, ppContainer);
}

HRESULT ResultItemBase::GetDeviceId(BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    ComPtr<IMediaServerEntry> server;
    // Without an origin or server, S_OK comes back with *pbstr as the caller left it.
    if (!origin_ || FAILED(origin_->GetServer(server.GetAddressOf())) || !server)
        return S_OK;
    return server->GetUdn(pbstr);
}

HRESULT ResultItemBase::GetPropertyStringValue(BSTR bstrProp, BSTR* pbstr)
{
    if (!bstrProp)
        return E_INVALIDARG;
    return CopyItemText(PropertyValue(*Object(), bstrProp), pbstr);
}

// The value is copied into a string first because ParseDateTime takes a terminated C string, which
// a view doesn't promise. The temporary lives until the call returns.
HRESULT ResultItemBase::GetPropertyDateValue(BSTR bstrProp, DATE* pdt)
{
    if (!bstrProp)
        return E_INVALIDARG;
    if (!pdt)
        return E_POINTER;
    *pdt = UpnpValue::ParseDateTime(std::wstring(PropertyValue(*Object(), bstrProp)).c_str());
    return S_OK;
}

HRESULT ResultItemBase::GetPropertyLongValue(BSTR bstrProp, LONG* pl)
{
    if (!bstrProp)
        return E_INVALIDARG;
    if (!pl)
        return E_POINTER;
    *pl = UpnpValue::ParseLong(PropertyValue(*Object(), bstrProp));
    return S_OK;
}

HRESULT ResultItemBase::GetPropertyDurationValue(BSTR bstrProp, LONG* plSecond)
{
    if (!bstrProp)
        return E_INVALIDARG;
    if (!plSecond)
        return E_POINTER;
    bool notImplemented = false;
    // The division drops the fraction: a duration of 90.9 seconds gives 90.
    const LONGLONG units =
        UpnpValue::ParseDuration(std::wstring(PropertyValue(*Object(), bstrProp)).c_str(), &notImplemented);
    *plSecond = static_cast<LONG>(units / UpnpValue::DurationUnitsPerSecond);
    return S_OK;
}

HRESULT ResultItemBase::GetPropertyDescValue(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace, BSTR* pbstr)
{
    if (!bstrId || !bstrNamespace)
        return E_INVALIDARG;
    if (!pbstr)
        return E_POINTER;
    *pbstr = nullptr;
    const MediaElement* desc = Object()->FindDesc(BstrView(bstrId), BstrView(bstrType), BstrView(bstrNamespace));
    // No match gives null with S_OK. A match with an empty text gives "<desc></desc>", which
    // ChangePropertyDescValue accepts back.
    return desc ? CopyItemText(FormatDescValue(desc->value.GetText()), pbstr) : S_OK;
}

HRESULT ResultItemBase::GetProperties(BSTR bstrProp, ISearchResultProperties** ppProperties)
{
    if (!bstrProp)
        return E_INVALIDARG;
    // ItemFace is the reference by which the collection keeps this item alive.
    return PropertiesCollection::Create(*this, ItemFace(), BstrView(bstrProp), ppProperties);
}

HRESULT ResultItemBase::StartPropertyChanges()
{
    changes_.clear();
    return S_OK;
}

HRESULT ResultItemBase::RecordChange(BSTR bstrProp, std::wstring value, bool removal)
{
    if (!bstrProp)
        return E_INVALIDARG;
    PropertyChange change;
    change.name = BstrView(bstrProp);
    // The target is looked up now, not at the commit, so two changes to a property that doesn't
    // exist yet are both recorded as additions. The name is used whole, not split at "@" as the
    // getters do.
    change.target = Object()->FindElement(change.name);
    change.value = std::move(value);
    change.removal = removal;
    return AddChange(std::move(change));
}

HRESULT ResultItemBase::RecordDescChange(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace, std::wstring value,
                                         bool removal)
{
    if (!bstrId || !bstrNamespace)
        return E_INVALIDARG;
    PropertyChange change;
    // The flag marks the change as a desc edit and exempts it from AddChange's "upnp:class" test;
    // name stays empty.
    change.desc = true;
    change.descId = BstrView(bstrId);
    change.descType = BstrView(bstrType);
    change.descNamespace = BstrView(bstrNamespace);
    change.target = Object()->FindDesc(change.descId, change.descType, change.descNamespace);
    change.value = std::move(value);
    change.removal = removal;
    return AddChange(std::move(change));
}

HRESULT ResultItemBase::ChangePropertyStringValue(BSTR bstrProp, BSTR bstrValue)
{
    // Null is refused here, unlike in ChangePropertyDescValue and
    // PropertiesCollection::ChangeStringValue, where it means removal.
    if (!bstrValue)
        return E_INVALIDARG;
    return RecordChange(bstrProp, std::wstring(BstrView(bstrValue)), false);
}

HRESULT ResultItemBase::ChangePropertyDateValue(BSTR bstrProp, DATE dtValue)
{
    return RecordChange(bstrProp, UpnpValue::FormatDateTime(dtValue), false);
}

HRESULT ResultItemBase::ChangePropertyLongValue(BSTR bstrProp, LONG lValue)
{
    return RecordChange(bstrProp, std::to_wstring(lValue), false);
}

HRESULT ResultItemBase::ChangePropertyDurationValue(BSTR bstrProp, LONG lSecond)
{
    return RecordChange(bstrProp, UpnpValue::FormatDuration(lSecond * UpnpValue::DurationUnitsPerSecond), false);
}

HRESULT ResultItemBase::ChangePropertyDescValue(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace, BSTR bstrValue)
{
    if (!bstrValue)
        return RecordDescChange(bstrId, bstrType, bstrNamespace, {}, true);
    // "<desc>ab</desc>" records "ab" and "<desc/>" an empty text; plain "ab" or an empty string is
    // refused.
    std::optional<std::wstring> inner = ParseDescValue(BstrView(bstrValue));
    if (!inner)
        return E_INVALIDARG;
    return RecordDescChange(bstrId, bstrType, bstrNamespace, std::move(*inner), false);
}

// Removing a property that doesn't exist is recorded without a target and changes nothing at the
// commit.
HRESULT ResultItemBase::RemoveProperty(BSTR bstrProp)
{
    return RecordChange(bstrProp, {}, true);
}

HRESULT ResultItemBase::RemovePropertyDesc(BSTR bstrId, BSTR bstrType, BSTR bstrNamespace)
{
    return RecordDescChange(bstrId, bstrType, bstrNamespace, {}, true);
}

HRESULT ResultItemBase::CommitPropertyChanges()
{
    if (changes_.empty())
        return S_OK;
    ComPtr<IContentDirectoryClient> client;
    // The result isn't checked: an origin without this interface leaves client null, and the
    // commit then stays local.
    if (origin_)
        origin_->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(client.GetAddressOf()));
    ElementPairs pairs;
    HRESULT hr = ApplyPropertyChanges(*Object(), changes_, &pairs);
    // The list is emptied whether or not applying worked, as its targets point into elements the
    // commit may have replaced. After a failure the script must record its edits again.
    changes_.clear();
    if (FAILED(hr))
        return hr;
    // Raised before the sending, since the local elements have changed whatever becomes of the
    // request.
    ++commitCount_;
    if (!client)
        return S_OK;
    const ComPtr<IContentDirectorySink> sink = ChangeSink::Create();
    // The arrays run in parallel, entry i of next replacing entry i of current, so one count
    // serves both. A failure here doesn't undo the local change.
    hr = sink ? client->UpdateObject(Object()->objectId.GetText(), pairs.current.data(), pairs.next.data(),
                                     static_cast<ULONG>(pairs.current.size()), sink.Get())
              : E_OUTOFMEMORY;
    GetTraceLog().Error1(hr, L"Result item: UpdateObject could not be sent for", Object()->objectId.GetText().c_str());
    return hr;
}

// Answers S_OK even when no client, sink or request could be had. The item keeps its media object,
// so its getters still work.
HRESULT ResultItemBase::Destroy()
{
    ComPtr<IContentDirectoryClient> client;
    if (origin_
        && SUCCEEDED(
            origin_->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(client.GetAddressOf())))) {
        if (const ComPtr<IContentDirectorySink> sink = ChangeSink::Create())
            client->DestroyObject(Object()->objectId.GetText(), sink.Get());
    }
    return S_OK;
}

HRESULT ResultItemBase::AdviseMetaDataChange(IDispatch* pDisp)
{
    if (!pDisp)
        return S_OK;
    try {
        // Duplicates aren't filtered: a sink advised twice is called twice and needs two unadvise
        // calls.
        metaDataSinks_.emplace_back(pDisp);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ResultItemBase::UnadviseMetaDataChange(IDispatch* pDisp)
{
    // Compared with IsSameObject rather than by pointer, because one COM object can show different
    // pointers for its interfaces. Only the first match is removed, and no match is still S_OK.
    auto found = std::find_if(metaDataSinks_.begin(), metaDataSinks_.end(),
                              [pDisp](const ComPtr<IDispatch>& sink) { return IsSameObject(sink.Get(), pDisp); });
    if (found != metaDataSinks_.end())
        metaDataSinks_.erase(found);
    return S_OK;
}

HRESULT ResultItemBase::UpdateMetaData()
{
    if (!owner_)
        return S_OK;
    IPlayerServices* player = owner_->Player();
    return player ? player->FillMetadata(ItemSourceFace()) : S_OK;
}

// The object is borrowed and must not be freed by the caller; the origin, when asked for and
// present, carries a new reference.
HRESULT ResultItemBase::GetObject(MediaObject** object, IUpnpServiceClient** origin)
{
    if (!object)
        return E_POINTER;
    *object = object_.get();
    if (origin) {
        *origin = origin_.Get();
        if (*origin)
            (*origin)->AddRef();
    }
    return S_OK;
}

HRESULT ResultItemBase::NotifyChanged()
{
    if (!owner_) {
        RunMetaDataSinks();
        return S_OK;
    }
    // The posted function captures a raw this, so the captured reference must hold the item until
    // it has run.
    ComPtr<IUnknown> keepAlive(ItemFace());
    return owner_->PostToUiThread([this, keepAlive] { RunMetaDataSinks(); });
}

void ResultItemBase::RunMetaDataSinks()
{
    // A sink may unadvise itself or others while it runs: call a snapshot.
    const std::vector<ComPtr<IDispatch>> sinks = metaDataSinks_;
    // A sink removed during the round is still called in it; one added waits for the next.
    for (const ComPtr<IDispatch>& sink : sinks) {
        DISPPARAMS none{};
        // Dispatch id 0 is the default member, which for a script function calls the function
        // itself. The result is ignored so that one failing sink doesn't stop the rest.
        sink->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    }
}
