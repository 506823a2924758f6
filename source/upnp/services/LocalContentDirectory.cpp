/*
 * Carries ContentDirectory calls over to the media store, which the operations that need it look
 * up afresh through Store and the index that Open recorded. Browse and Search hand on paging,
 * filter, sort order and cancel token together; create and update check a peer's values before
 * writing, and they and destroy rebuild the folder art after success. Change reporting runs beside
 * this in two steps: Poll collects changes into the tracker, and CheckUpdates takes them out under
 * the lock and tells the listener once the lock is free. Until Open succeeds there is neither
 * store nor tracker, and calls that reach for them get E_UNEXPECTED.
 */
#include "upnp/services/LocalContentDirectory.h"

#include "medialib/didl/DidlLiteParse.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/UpdateTracker.h"
#include "medialib/store/query/SearchRequest.h"
#include "platform/text/Utf.h"
#include "upnp/UpnpValueTyped.h"
#include "upnp/services/CategoryBrowse.h"
#include "upnp/services/ContentErrorMap.h"
#include "upnp/services/PeerElementCheck.h"
#include "upnp/soap/CdsResultAction.h"

#include <new>

namespace {

// A user's or a peer's edit: the element is new and keeps its value through later
// metadata refreshes (flag bit 0 set, bit 1 clear).
void MarkAsNew(MediaElement* element)
{
    // Only the two lowest bits change: flags 6 (binary 110) become 5 (101). Null entries are
    // skipped, since the element lists may hold them.
    if (element)
        element->flags = (element->flags & ~3u) | 1u;
}

// Null without a responder, which is the in-process case: there is no reply text to write then.
IStream* ResultStream(UpnpResponder* responder)
{
    return responder ? responder->ResultStream() : nullptr;
}

// The in-process caller's cancel token, asked while the objects are delivered.
CancelCallback* CancelOf(UpnpAction* action)
{
    // The cast gives null both for a null action and for one that is not a CdsResultAction, so
    // neither needs its own test. The result points into the action, which must outlive the search
    // or browse that uses it.
    auto* resultAction = dynamic_cast<CdsResultAction*>(action);
    return resultAction ? &resultAction->cancelProbe : nullptr;
}

const std::vector<UpnpFilterEntry>* FilterOf(const UpnpFilterList& filter)
{
    // Points at the caller's own list, not at a copy; an absent filter becomes null, which differs
    // from a filter with no entries.
    return filter ? &*filter : nullptr;
}

// A library search for a peer (local 0: shared objects only) or the in-process caller.
SearchRequest MakeSearchRequest(const ServerAddressRecord* addresses, std::int64_t containerId, BOOL local,
                                BOOL ownClient, const std::vector<SearchCriterion>& criteria,
                                const UpnpFilterList& filter, const std::vector<SortCriterion>& sort,
                                ULONG startingIndex, ULONG requestedCount, DidlObjectSink* receiver,
                                UpnpResponder* responder, UpnpAction* action)
{
    // The request keeps the addresses of criteria, filter and sort. The caller's objects must
    // therefore live until the store's search has returned; never pass temporaries here and keep
    // the request.
    SearchRequest request;
    request.serverAddresses = addresses;
    request.containerId = containerId;
    // A local caller sees all objects; for a peer this stays false and limits the search to shared
    // ones.
    request.allObjects = local != FALSE;
    // The same 1 or 0 that Browse passes to the store directly; keep the two in step.
    request.writerOptions = ownClient ? 1 : 0;
    request.criteria = &criteria;
    request.filter = FilterOf(filter);
    request.sort = &sort;
    request.startingIndex = startingIndex;
    request.requestedCount = requestedCount;
    request.sink = receiver;
    request.output = ResultStream(responder);
    request.cancel = CancelOf(action);
    return request;
}

}

LocalContentDirectory::LocalContentDirectory() = default;

LocalContentDirectory::~LocalContentDirectory() = default;

// Gets the store and a new tracker before it touches a member, so a failed call leaves an object
// that was already open as it was.
HRESULT LocalContentDirectory::Open(int storeIndex)
{
    MediaStore* store = nullptr;
    HRESULT hr = GetMediaStoreByIndex(storeIndex, &store);
    if (FAILED(hr))
        return hr;
    std::unique_ptr<UpdateTracker> tracker;
    if (FAILED(hr = store->CreateUpdateTracker(&tracker)))
        return hr;
    // Poll and CheckUpdates use tracker_ under this lock, so index and tracker are exchanged
    // together under it.
    CriticalSectionLock hold(lock_);
    storeIndex_ = storeIndex;
    tracker_ = std::move(tracker);
    return S_OK;
}

HRESULT LocalContentDirectory::Store(MediaStore** store)
{
    *store = nullptr;
    // The index is -1 until Open has succeeded.
    if (storeIndex_ < 0)
        return E_UNEXPECTED;
    return GetMediaStoreByIndex(storeIndex_, store);
}

HRESULT LocalContentDirectory::Poll()
{
    CriticalSectionLock hold(lock_);
    if (!tracker_)
        return E_UNEXPECTED;
    BOOL moved = FALSE;
    HRESULT hr = tracker_->HasRingMoved(&moved);
    // Changes are collected only when the ring has moved. They stay in the tracker, over several
    // polls if need be, until CheckUpdates takes them.
    if (SUCCEEDED(hr) && moved)
        hr = tracker_->CollectChanges();
    return hr;
}

// Moves everything to report into locals while holding the lock, then notifies without it, so a
// slow listener does not block other threads that need the lock.
HRESULT LocalContentDirectory::CheckUpdates()
{
    ComPtr<IUpdateIdListener> listener;
    bool counterMoved = false;
    DWORD systemUpdateId = 0;
    std::vector<ContainerUpdate> containers;
    std::vector<ContainerUpdate> texts;
    {
        CriticalSectionLock hold(lock_);
        if (!tracker_)
            return E_UNEXPECTED;
        // The local reference keeps the listener alive through the notifications, even if
        // RemoveUpdateListener drops the member once the lock is free.
        listener = listener_;
        BOOL moved = FALSE;
        HRESULT hr = tracker_->HasChangeCounterMoved(&moved);
        if (SUCCEEDED(hr) && moved) {
            hr = tracker_->ReadChangeCounter(&systemUpdateId);
            counterMoved = SUCCEEDED(hr);
        }
        // A failed test or read of the counter ends the call before any changes are taken, so
        // those collected by Poll wait for the next call.
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = tracker_->TakeChanges(&containers)))
            return hr;
        if (FAILED(hr = tracker_->TakeChangedTexts(&texts)))
            return hr;
    }
    if (!listener)
        return S_OK;
    if (counterMoved)
        listener->OnSystemUpdateId(systemUpdateId);
    std::vector<ContainerUpdateRecord> records;
    try {
        for (const ContainerUpdate& change : containers)
            records.push_back({change.containerId, change.updateId});
        Report(listener.Get(), records);
        // Replaces the container records just reported with one {-1, 0} per changed text: three
        // texts give three equal records. Only their number reaches the listener, not the texts
        // themselves.
        records.assign(texts.size(), ContainerUpdateRecord{-1, 0});
        Report(listener.Get(), records);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void LocalContentDirectory::Report(IUpdateIdListener* listener, const std::vector<ContainerUpdateRecord>& records)
{
    // An empty list makes no call at all. The listener gets a pointer into the caller's vector,
    // which is reused or destroyed after the call.
    if (!records.empty())
        listener->OnContainerUpdateIds(records.data(), static_cast<ULONG>(records.size()));
}

// Runs three cleanups in a fixed order: unused values, empty categories, unused path values. The
// first failure skips the remaining steps and is returned; what earlier steps did is not undone
// here.
HRESULT LocalContentDirectory::Compact()
{
    MediaStore* store = nullptr;
    HRESULT hr = Store(&store);
    if (SUCCEEDED(hr))
        hr = store->CollectUnusedValues();
    if (SUCCEEDED(hr))
        hr = store->RemoveEmptyCategories();
    if (SUCCEEDED(hr))
        hr = store->CollectUnusedPathValues();
    return hr;
}

HRESULT LocalContentDirectory::SetUpdateListener(IUpdateIdListener* listener)
{
    CriticalSectionLock hold(lock_);
    // There is room for one listener: a new one replaces the old, and null leaves none.
    listener_ = listener;
    return S_OK;
}

HRESULT LocalContentDirectory::RemoveUpdateListener(IUnknown* listener)
{
    // Declared before the lock so that it is destroyed after it: if this was the last reference,
    // the listener's destructor runs with the lock already free.
    ComPtr<IUpdateIdListener> released;
    CriticalSectionLock hold(lock_);
    if (!listener || !listener_)
        return S_OK;
    ComPtr<IUnknown> given;
    ComPtr<IUnknown> held;
    // One COM object may show a different pointer for each interface, but a query for IUnknown
    // must always give the same one. Both sides are therefore queried before comparing. If either
    // query fails, the held listener stays and the call still returns S_OK.
    if (FAILED(listener->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(given.GetAddressOf())))
        || FAILED(listener_->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(held.GetAddressOf()))))
        return S_OK;
    if (given.Get() == held.Get())
        released = std::move(listener_);
    return S_OK;
}

// TRUE stands for every property, so the list beside it is left empty and callers need not read
// it.
HRESULT LocalContentDirectory::GetSearchCapabilities(BOOL* all, std::vector<std::wstring>* capabilities)
{
    *all = TRUE;
    capabilities->clear();
    return S_OK;
}

HRESULT LocalContentDirectory::GetSortCapabilities(BOOL* all, std::vector<std::wstring>* capabilities)
{
    *all = TRUE;
    capabilities->clear();
    return S_OK;
}

HRESULT LocalContentDirectory::GetSystemUpdateID(ULONG* id)
{
    MediaStore* store = nullptr;
    const HRESULT hr = Store(&store);
    if (FAILED(hr))
        return hr;
    // Reads the shared block directly instead of asking tracker_, so lock_ is not needed either.
    return store->AccessSharedBlock([&](SharedBlock& block) { *id = block.changeCounter; });
}

// Has two ways to an answer: a search of the whole library for the children of a grouping
// container, and the store's own browse for everything else. Both write to the same out values and
// the same receiver or stream, so exactly one may run for a call.
HRESULT LocalContentDirectory::Browse(const ServerAddressRecord* addresses, std::wstring_view objectId, BOOL local,
                                      BOOL ownClient, UpnpBrowseFlag browseFlag, const UpnpFilterList& filter,
                                      const std::vector<SortCriterion>& sort, ULONG startingIndex, ULONG requestedCount,
                                      ULONG* totalMatches, ULONG* numberReturned, ULONG* updateId,
                                      DidlObjectSink* receiver, UpnpResponder* responder, UpnpAction* action)
{
    MediaStore* store = nullptr;
    HRESULT hr = Store(&store);
    if (FAILED(hr))
        return hr;
    // A string_view need not end in a null character, while the store's browse takes a C string;
    // the copy provides one and also serves as the parent text of the search.
    std::wstring idText;
    try {
        idText = objectId;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    if (browseFlag == ubfBrowseDirectChildren) {
        CategoryBrowseFacts facts;
        std::int64_t id = -1;
        BOOL noValue = FALSE;
        BOOL suffixNoValue = FALSE;
        std::vector<SearchCriterion> criteria;
        // A failure here is not returned. An id that does not resolve falls through to the store's
        // browse below, whose result then becomes the answer.
        hr = store->ResolveObjectId(idText, &id, &facts.suffixParentPosition, &facts.parentPosition,
                                    &facts.objectPosition, &noValue, &facts.title, &suffixNoValue, &facts.suffixTitle);
        facts.noValue = noValue != FALSE;
        facts.suffixNoValue = suffixNoValue != FALSE;
        if (SUCCEEDED(hr) && CategoryBrowse::BuildCriteria(facts, &criteria)) {
            // The grouping containers hold no children of their own: search the whole
            // library and show each match below the browsed id.
            SearchRequest request = MakeSearchRequest(addresses, 0, local, ownClient, criteria, filter, sort,
                                                      startingIndex, requestedCount, receiver, responder, action);
            request.parentText = idText;
            hr = store->Search(request, totalMatches, numberReturned, updateId);
            return MapContentError(ContentOperation::Browse, hr);
        }
    }

    // Reached for metadata requests, for containers without search criteria and for ids that did
    // not resolve above.
    hr = store->Browse(addresses, nullptr, idText.c_str(), local, ownClient ? 1 : 0,
                       browseFlag == ubfBrowseDirectChildren, FALSE, FilterOf(filter), &sort,
                       static_cast<LONG>(startingIndex), static_cast<LONG>(requestedCount), totalMatches,
                       numberReturned, updateId, receiver, ResultStream(responder), CancelOf(action));
    return MapContentError(ContentOperation::Browse, hr);
}

HRESULT LocalContentDirectory::Search(const ServerAddressRecord* addresses, LONGLONG containerId, BOOL local,
                                      BOOL ownClient, const std::vector<SearchCriterion>& criteria,
                                      const UpnpFilterList& filter, const std::vector<SortCriterion>& sort,
                                      ULONG startingIndex, ULONG requestedCount, ULONG* totalMatches,
                                      ULONG* numberReturned, ULONG* updateId, DidlObjectSink* receiver,
                                      UpnpResponder* responder, UpnpAction* action)
{
    MediaStore* store = nullptr;
    HRESULT hr = Store(&store);
    if (FAILED(hr))
        return hr;
    // Unlike the search made by Browse, this one leaves parentText unset and starts from the
    // caller's container instead of 0.
    const SearchRequest request = MakeSearchRequest(addresses, containerId, local, ownClient, criteria, filter, sort,
                                                    startingIndex, requestedCount, receiver, responder, action);
    hr = store->Search(request, totalMatches, numberReturned, updateId);
    return MapContentError(ContentOperation::Search, hr);
}

// Takes the new object either as DIDL-Lite text or ready-made; when both are given the ready-made
// one wins, in the check as well as in the import.
HRESULT LocalContentDirectory::CreateObject(LONGLONG containerId, const std::wstring* elementsText,
                                            MediaObject* elements, LONGLONG* newId,
                                            std::unique_ptr<MediaObject>* result, UpnpResponder* responder, BOOL local)
{
    if (!elementsText && !elements)
        return E_NOTIMPL;
    MediaStore* store = nullptr;
    HRESULT hr = Store(&store);
    if (FAILED(hr))
        return hr;
    // A peer's values are checked before the import, so a refusal leaves the library untouched.
    // Text is parsed here only for this check: the parsed object is dropped and the import gets
    // the text itself.
    if (!local) {
        std::unique_ptr<MediaObject> parsed;
        const MediaObject* checked = elements;
        if (!checked) {
            if (FAILED(hr = ParseDidlLiteObject(*elementsText, &parsed)))
                return hr;
            checked = parsed.get();
        }
        if (!PeerElementCheck::AreAllowed(checked->elements))
            return UPNP_E_BAD_METADATA;
    }
    // Only a ready-made object has elements that can be marked here; text goes to the import as it
    // came.
    if (elements) {
        for (const std::unique_ptr<MediaElement>& element : elements->elements)
            MarkAsNew(element.get());
    }
    std::int64_t created = -1;
    // The import gets exactly one of the two forms; the other argument is null.
    hr = store->ImportDidl(containerId, elements ? nullptr : elementsText->c_str(), elements, &created, result,
                           ResultStream(responder));
    // Returned unmapped: ContentOperation has no value for creating. The caller's newId is written
    // only past this point.
    if (FAILED(hr))
        return hr;
    *newId = created;
    store->BuildFolderArt();
    return hr;
}

HRESULT LocalContentDirectory::DestroyObject(std::wstring_view objectId, BOOL local)
{
    MediaStore* store = nullptr;
    HRESULT hr = Store(&store);
    if (FAILED(hr))
        return hr;
    hr = store->DestroyObject(nullptr, objectId, local, nullptr);
    // The folder art is rebuilt only after a real removal, and its outcome does not enter hr,
    // which still tells how the removal went.
    if (SUCCEEDED(hr))
        store->BuildFolderArt();
    return MapContentError(ContentOperation::DestroyObject, hr);
}

HRESULT LocalContentDirectory::UpdateObject(std::wstring_view objectId, BOOL local,
                                            const UpnpTagValueList& currentValues, const UpnpTagValueList& newValues)
{
    // The two lists are pairs by position, and the store gets a single count for both arrays, so a
    // length difference would make it read past the shorter one.
    if (currentValues.size() != newValues.size())
        return E_INVALIDARG;
    // Only the new values are checked, since the current ones merely say what is to be replaced.
    if (!local && !PeerElementCheck::AreAllowed(newValues))
        return UPNP_E_BAD_METADATA;
    MediaStore* store = nullptr;
    HRESULT hr = Store(&store);
    if (FAILED(hr))
        return hr;
    std::wstring idText;
    // Borrowed pointers: the caller's lists keep ownership and must stay unchanged until the
    // store's call returns.
    std::vector<MediaElement*> currents;
    std::vector<MediaElement*> replacements;
    try {
        idText = objectId;
        for (const std::unique_ptr<MediaElement>& element : currentValues)
            currents.push_back(element.get());
        for (const std::unique_ptr<MediaElement>& element : newValues) {
            // The list is const but the elements it points to are not, so this changes the
            // caller's own elements.
            MarkAsNew(element.get());
            replacements.push_back(element.get());
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // An UpdateObject is the user's own edit: it replaces values that earlier edits
    // locked (every value a client writes is locked against metadata refreshes).
    hr = store->UpdateObject(nullptr, idText.c_str(), local != FALSE, true, currents.data(), replacements.data(),
                             currents.size());
    if (SUCCEEDED(hr))
        store->BuildFolderArt();
    return MapContentError(ContentOperation::UpdateObject, hr);
}

// The operations from here to CreateReference are refused and leave their out values untouched.
HRESULT LocalContentDirectory::ImportResource(std::wstring_view, std::wstring_view, ULONG*)
{
    return E_NOTIMPL;
}

HRESULT LocalContentDirectory::ExportResource(std::wstring_view, std::wstring_view, ULONG*)
{
    return E_NOTIMPL;
}

HRESULT LocalContentDirectory::StopTransferResource(ULONG)
{
    return E_NOTIMPL;
}

HRESULT LocalContentDirectory::GetTransferProgress(ULONG, UpnpTransferStatus*, LONGLONG*, LONGLONG*)
{
    return E_NOTIMPL;
}

HRESULT LocalContentDirectory::DeleteResource(std::wstring_view)
{
    return E_NOTIMPL;
}

HRESULT LocalContentDirectory::CreateReference(std::wstring_view, std::wstring_view, std::wstring*)
{
    return E_NOTIMPL;
}

HRESULT LocalContentDirectory::ResolveResource(std::wstring_view path, std::wstring* filePath, IStream** stream,
                                               std::wstring* mimeType)
{
    MediaStore* store = nullptr;
    HRESULT hr = Store(&store);
    if (FAILED(hr))
        return hr;
    std::string mime;
    try {
        // The store works with UTF-8 and the service with wide text. Both conversions allocate,
        // hence the try around them; mimeType is written only when the resource was found.
        hr = store->GetResource(WideToUtf8(path), filePath, stream, &mime);
        if (SUCCEEDED(hr))
            *mimeType = Utf8ToWide(mime);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return hr;
}
