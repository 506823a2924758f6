/*
 * Lists the pending import requests as rows and lets a page delete one. The rows are a copy:
 * Create fills records_ from the owner's queue and the getters read just that. RemoveItem changes
 * the queue and leaves the row to Update, which merges a fresh read into records_ and reports the
 * differences through sinks_.
 */
#include "Lumaro/library/folders/ImportList.h"

#include "Lumaro/library/folders/MergeByPosition.h"
#include "platform/com/Bstr.h"

HRESULT ImportList::Create(AppObject* owner, ILumaroImportList** list)
{
    if (!list)
        return E_POINTER;
    *list = nullptr;
    ComPtr<ImportList> created = MakeComObject<ImportList>();
    if (!created)
        return E_OUTOFMEMORY;
    created->owner_ = owner;
    // Needs owner_ to be set first. No sink is told, as the list has not been handed out yet.
    created->records_ = created->ReadQueue();
    return created->QueryInterface(ILumaroImportList::Iid, reinterpret_cast<void**>(list));
}

std::vector<ImportRequest> ImportList::ReadQueue() const
{
    std::vector<ImportRequest> requests;
    if (FileQueue* queue = owner_->ImportQueue())
        queue->ListImportRequests(&requests);
    return requests;
}

HRESULT ImportList::get_Count(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(records_.size());
    return S_OK;
}

HRESULT ImportList::GetItemTitle(LONG iitem, BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    if (!InRange(iitem))
        return E_INVALIDARG;
    return Bstr(records_[iitem].filename).CopyTo(pbstr);
}

HRESULT ImportList::RemoveItem(LONG iitem)
{
    if (!InRange(iitem))
        return E_INVALIDARG;
    // Removes by request id, since the row number need not be the request's present place in the
    // queue.
    if (FileQueue* queue = owner_->ImportQueue())
        queue->Remove(records_[iitem].id);
    return Update();
}

HRESULT ImportList::Update()
{
    MergeByPosition(
        records_, ReadQueue(), [](const ImportRequest& a, const ImportRequest& b) { return a.id == b.id; },
        [this](std::size_t index) { sinks_.ItemRemoved(index); },
        [this](std::size_t index) { sinks_.ItemInserted(index); });
    return S_OK;
}
