/*
 * Fills the quick-access list from the records in the library and keeps it in step as their items
 * arrive. Load reads the records, registers each as a stored entry and starts one query for all of
 * them. Arrivals come back through OnEntryLoaded, which places the item and tells the sinks.
 */
#include "Lumaro/library/playlists/QANList.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/EnumVariantObject.h"
#include "Lumaro/library/collections/ScriptRequest.h"
#include "Lumaro/library/items/MediaId.h"
#include "Lumaro/library/playlists/OwnLibraryRecords.h"
#include "Lumaro/library/playlists/QanRecords.h"
#include "platform/com/Variant.h"

namespace {
struct QanRecord {
    std::wstring deviceId;
    std::wstring objectId;
    std::wstring number;
};

// The records as the library's search answers them, sorted by number; the search is
// disconnected at once.
HRESULT ReadRecords(AppObject& owner, std::vector<QanRecord>* records)
{
    Bstr criteria(std::wstring(L"upnp:class derivedfrom \"") + QanRecords::kClass + L"\"");
    Bstr filter(L"*");
    Bstr sort(L"+dc:title");
    Variant noCompletion;
    ComPtr<ISearchResult> result;
    HRESULT hr = owner.Search(criteria.Get(), filter.Get(), sort.Get(), VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE,
                              noCompletion, result.GetAddressOf());
    if (FAILED(hr) || !result)
        return hr;
    result->Disconnect();
    LONG count = 0;
    result->get_Count(&count);
    const Bstr mediaIdName(QanRecords::kMediaIdElement);
    for (LONG k = 0; k < count; ++k) {
        ComPtr<ISearchResultItem> record;
        Bstr number;
        Bstr mediaId;
        // A record that can't be read is skipped and the rest still load. Entry numbers are given
        // out later, so a skipped record leaves no gap in them.
        if (FAILED(result->get_Item(k, record.GetAddressOf())) || !record || FAILED(record->GetTitle(&number))
            || FAILED(record->GetPropertyStringValue(mediaIdName.Get(), &mediaId)))
            continue;
        QanRecord kept{{}, {}, std::wstring(number.view())};
        if (SplitMediaId(mediaId.view(), &kept.deviceId, &kept.objectId))
            records->push_back(std::move(kept));
    }
    return S_OK;
}
}

ComPtr<QANList> QANList::Create(AppObject* owner)
{
    ComPtr<QANList> list = MakeComObject<QANList>();
    if (list)
        list->owner_ = owner;
    return list;
}

HRESULT QANList::Load(bool noWait)
{
    // Keeps the list alive to the end of the call, even if the last outside reference is released
    // during the wait.
    const ComPtr<QANList> alive(this);
    // Clear restarts entry numbers at 0, so an arrival from the previous request could match a new
    // record; detaching that request prevents this.
    list_.Clear();
    load_.Detach();
    UpnpManager* manager = owner_ ? owner_->Manager() : nullptr;
    if (!manager)
        return E_UNEXPECTED;
    std::vector<QanRecord> records;
    HRESULT hr = ReadRecords(*owner_, &records);
    if (FAILED(hr))
        return hr;
    ScriptRequest wait;
    if (FAILED(hr = wait.Prepare(owner_.Get(), !noWait)))
        return hr;
    if (FAILED(hr = load_.NewToken()))
        return hr;
    std::vector<std::wstring> deviceIds;
    std::vector<std::wstring> objectIds;
    // Both id vectors and the stored entries must grow together, because an arrival is matched by
    // its index in the query: the third record is index 2 and entry number 2. The ids are copied
    // before AddStored moves the strings away.
    for (QanRecord& record : records) {
        deviceIds.push_back(record.deviceId);
        objectIds.push_back(record.objectId);
        list_.AddStored(std::move(record.deviceId), std::move(record.objectId), std::move(record.number));
    }
    hr = manager->StartItemsQuery(deviceIds, objectIds, wait.Sink(), load_.Token(), load_.Slot());
    // Listen comes before Finish, so that arrivals during a wait already reach this list.
    return wait.Finish(load_.Listen(hr, this, this));
}

HRESULT QANList::Disconnect()
{
    load_.Disconnect();
    return S_OK;
}

HRESULT QANList::OnEntryLoaded(LONG position, LONG entryNumber)
{
    const LONG placed = list_.TakeArrived(load_.Request(), position, entryNumber, owner_.Get(),
                                          [](MediaObject& object, const PendingEntry& pending) {
                                              return SetElementText(object, L"upnp:lmrqan", pending.text);
                                          });
    // The sinks need the position in this list, not the request's. If entry 2 arrives first it is
    // placed at 0; when entry 0 follows, it takes 0 and the earlier item moves to 1.
    if (placed >= 0)
        sinks_.ItemInserted(placed);
    return S_OK;
}

HRESULT QANList::get__NewEnum(IUnknown** ppEnum)
{
    return EnumVariantObject::Create(static_cast<ILumaroQANList*>(this), ppEnum);
}

HRESULT QANList::get_Item(LONG iitem, ISearchResultItem** ppItem)
{
    return list_.RowItem(iitem, ppItem);
}

HRESULT QANList::GetItemTitle(LONG iitem, BSTR* pbstr)
{
    return list_.RowTitle(iitem, pbstr);
}
