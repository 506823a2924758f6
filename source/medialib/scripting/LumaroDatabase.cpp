/*
 * Turns script calls into operations on one media store. Arguments are checked first, objects and
 * element lists are traced back to their wrappers through FindDBWrapper, and the model objects
 * behind them go to the store. Browse and search pass a DBResultList as the sink that collects
 * objects, and give it to the script only on success. Open must set store_ before anything else is
 * called, because the methods that reach the store use it without a check.
 */
#include "medialib/scripting/LumaroDatabase.h"

#include "avvocab/UpnpFilter.h"
#include "avvocab/UpnpSearchCriteria.h"
#include "avvocab/UpnpSortCriteria.h"
#include "common/SystemQueries.h"
#include "medialib/scripting/DBAttributeWrapper.h"
#include "medialib/scripting/DBElementList.h"
#include "medialib/scripting/DBElementWrapper.h"
#include "medialib/scripting/DBObjectWrapper.h"
#include "medialib/scripting/DBResultList.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/ObjectId.h"
#include "medialib/store/query/SearchRequest.h"

#include <cwchar>

namespace {
constexpr DWORD kBusyTimeout = 60000;
constexpr DWORD kLocalWriterOptions = 1;

// A plain object id: no suffix, no path.
bool ParsePlainId(BSTR text, std::int64_t* id)
{
    bool nonNumeric = false;
    std::wstring suffix;
    // Text that parses but leaves a suffix is refused too, so callers can use the number alone
    // without dropping part of the id.
    return SUCCEEDED(ParseObjectId(BstrView(text), false, id, &nonNumeric, &suffix)) && suffix.empty();
}

// The elements behind a list's entries; false for an entry from elsewhere.
bool ListElements(DBElementList* list, std::vector<MediaElement*>* elements)
{
    for (const ComPtr<ILumaroDBElement>& entry : list->Entries()) {
        if (!entry) {
            // A null entry keeps its place, because the current and new lists are matched by
            // position.
            elements->push_back(nullptr);
            continue;
        }
        DBWrapper* wrapper = FindDBWrapper(entry.Get());
        DBElementWrapper* element = wrapper ? wrapper->AsElement() : nullptr;
        if (!element)
            return false;
        // The pointer is borrowed: it stays valid while the list holds the entry's wrapper.
        elements->push_back(element->Element());
    }
    return true;
}

HRESULT ParseFilterAndSort(BSTR filterText, BSTR sortText, std::vector<UpnpFilterEntry>* filter,
                           std::vector<SortCriterion>* sort)
{
    HRESULT hr = UpnpFilter::Parse(BstrView(filterText), *filter);
    // The sort text is parsed only if the filter was accepted, so a filter error is the one
    // reported when both are bad.
    return SUCCEEDED(hr) ? UpnpSortCriteria::Parse(BstrView(sortText), *sort) : hr;
}

DBElementList* AsElementList(ILumaroDBElementList* list)
{
    // Another implementation of ILumaroDBElementList yields null here, since its entries could not
    // be reached through Entries.
    DBWrapper* wrapper = FindDBWrapper(list);
    return wrapper ? wrapper->AsElementList() : nullptr;
}
}

HRESULT LumaroDatabase::Open(std::wstring_view dataFolder, MediaStore* existingStore, ILumaroDatabase** database)
{
    if (!database)
        return E_POINTER;
    *database = nullptr;
    // Held in a ComPtr until the end, so an early return releases the half-made database and the
    // caller's pointer stays null.
    ComPtr<LumaroDatabase> created = MakeComObject<LumaroDatabase>();
    if (!created)
        return E_OUTOFMEMORY;
    // store_ is a plain pointer that this class does not release, so the store has to outlive the
    // database.
    created->store_ = existingStore;
    if (!created->store_) {
        std::wstring folder(dataFolder);
        // The two parts are joined without a separator: the folder "C:/Data/" gives
        // "C:/Data/MediaLibrary.db". The lookup below uses the index that registration returns.
        int index = RegisterMediaStorePath(kScriptingStoreIndex, folder + L"MediaLibrary.db", folder, GetDatabaseLcid(),
                                           kBusyTimeout);
        HRESULT hr = GetMediaStoreByIndex(index, &created->store_);
        if (FAILED(hr))
            return hr;
    }
    *database = created.Detach();
    return S_OK;
}

HRESULT LumaroDatabase::NewElementList(ILumaroDBElementList** ppList)
{
    if (!ppList)
        return E_POINTER;
    *ppList = MakeComObject<DBElementList>().Detach();
    return *ppList ? S_OK : E_OUTOFMEMORY;
}

HRESULT LumaroDatabase::NewObject(IDispatch** ppobj)
{
    if (!ppobj)
        return E_POINTER;
    *ppobj = static_cast<ILumaroDBObject*>(MakeComObject<DBObjectWrapper>(std::make_unique<MediaObject>()).Detach());
    // The cast leaves a null pointer null, so this test still detects that no wrapper was made.
    return *ppobj ? S_OK : E_OUTOFMEMORY;
}

HRESULT LumaroDatabase::NewElement(IDispatch** ppel)
{
    if (!ppel)
        return E_POINTER;
    *ppel = static_cast<ILumaroDBElement*>(MakeComObject<DBElementWrapper>(std::make_unique<MediaElement>()).Detach());
    // The new wrapper owns an empty element and has no owner, which is the state InsertElementAt
    // requires.
    return *ppel ? S_OK : E_OUTOFMEMORY;
}

HRESULT LumaroDatabase::NewAttribute(IDispatch** ppattrib)
{
    if (!ppattrib)
        return E_POINTER;
    *ppattrib = MakeComObject<DBAttributeWrapper>(std::make_unique<MediaAttribute>()).Detach();
    return *ppattrib ? S_OK : E_OUTOFMEMORY;
}

HRESULT LumaroDatabase::CreateObject(BSTR bstrIdContainer, IDispatch* pobj, BSTR* pbstrIdObj)
{
    if (!pbstrIdObj)
        return E_POINTER;
    *pbstrIdObj = nullptr;
    std::int64_t containerId = 0;
    DBWrapper* wrapper = FindDBWrapper(pobj);
    DBObjectWrapper* object = wrapper ? wrapper->AsObject() : nullptr;
    // Starting from E_INVALIDARG lets a missing id, a foreign object and an unparsable id share
    // one failure path that still writes the "-1" text. A null pobj needs no test of its own
    // because FindDBWrapper answers null for it.
    HRESULT hr = E_INVALIDARG;
    std::int64_t newId = -1;
    if (bstrIdContainer && object && ParsePlainId(bstrIdContainer, &containerId))
        hr = store_->ImportDidl(containerId, nullptr, object->Object(), &newId);
    // An import that yields id 42 gives "42". A failed import gives "-1", and so does a successful
    // one that leaves newId unset.
    std::wstring text = SUCCEEDED(hr) && newId != -1 ? std::to_wstring(newId) : L"-1";
    HRESULT copied = Bstr(text).CopyTo(pbstrIdObj);
    // The import's error takes precedence; a failure to copy the text is reported only when the
    // import succeeded.
    return FAILED(hr) ? hr : copied;
}

HRESULT LumaroDatabase::BrowseObjects(BSTR bstrId, VARIANT_BOOL fChildren, BSTR bstrFilter, BSTR bstrSort, LONG iStart,
                                      LONG cCount, ILumaroDBResult** ppResult)
{
    if (!ppResult)
        return E_POINTER;
    *ppResult = nullptr;
    if (!bstrId || !bstrFilter || !bstrSort)
        return E_INVALIDARG;
    // The list serves as the sink and also holds the two counts, so it must exist before the store
    // runs. If a later step fails, the ComPtr discards it with whatever it has collected.
    ComPtr<DBResultList> result = MakeComObject<DBResultList>();
    if (!result)
        return E_OUTOFMEMORY;
    std::vector<UpnpFilterEntry> filter;
    std::vector<SortCriterion> sort;
    HRESULT hr = ParseFilterAndSort(bstrFilter, bstrSort, &filter, &sort);
    if (FAILED(hr))
        return hr;
    DWORD updateId = 0;
    // Any nonzero fChildren asks for children, so a script's 1 works as well as VARIANT_TRUE (-1).
    // The store writes its counts straight into the result, and the update id is not passed on.
    hr = store_->Browse(nullptr, nullptr, bstrId, TRUE, kLocalWriterOptions, fChildren != VARIANT_FALSE, FALSE, &filter,
                        &sort, iStart, cCount, &result->total, &result->returned, &updateId, result.Get(), nullptr,
                        nullptr);
    if (FAILED(hr))
        return hr;
    *ppResult = result.Detach();
    return S_OK;
}

HRESULT LumaroDatabase::SearchObjects(BSTR bstrIdContainer, BSTR bstrSearch, BSTR bstrFilter, BSTR bstrSort,
                                      LONG iStart, LONG cCount, ILumaroDBResult** ppResult)
{
    if (!ppResult)
        return E_POINTER;
    *ppResult = nullptr;
    if (!bstrIdContainer || !bstrSearch || !bstrFilter || !bstrSort)
        return E_INVALIDARG;
    ComPtr<DBResultList> result = MakeComObject<DBResultList>();
    if (!result)
        return E_OUTOFMEMORY;
    std::vector<SearchCriterion> criteria;
    std::vector<UpnpFilterEntry> filter;
    std::vector<SortCriterion> sort;
    // The criteria are parsed first and each later parse runs only after success, so the first
    // error is returned and the store is not called.
    HRESULT hr = UpnpSearchCriteria::ParseText(BstrView(bstrSearch), criteria);
    if (SUCCEEDED(hr))
        hr = ParseFilterAndSort(bstrFilter, bstrSort, &filter, &sort);
    if (FAILED(hr))
        return hr;
    // The request only points at the parsed vectors and the result list, so these locals must live
    // until Search returns. The id does not go through ParsePlainId: wcstoll stops at the first
    // character that is not a digit, so "12x" searches container 12, and text without a number
    // gives 0.
    SearchRequest request;
    // The container id is read as a decimal number, as the library's own callers do.
    request.containerId = std::wcstoll(bstrIdContainer, nullptr, 10);
    request.allObjects = true;
    request.writerOptions = kLocalWriterOptions;
    request.criteria = &criteria;
    request.filter = &filter;
    request.sort = &sort;
    // The casts keep the bits, so a negative LONG becomes a large count: -1 turns into 4294967295.
    request.startingIndex = static_cast<DWORD>(iStart);
    request.requestedCount = static_cast<DWORD>(cCount);
    request.sink = result.Get();
    DWORD updateId = 0;
    hr = store_->Search(request, &result->total, &result->returned, &updateId);
    if (FAILED(hr))
        return hr;
    *ppResult = result.Detach();
    return S_OK;
}

HRESULT LumaroDatabase::UpdateObject(BSTR bstrId, VARIANT_BOOL fUser, ILumaroDBElementList* plistCurrent,
                                     ILumaroDBElementList* plistNew, LONG cEl)
{
    if (!bstrId || !plistCurrent || !plistNew)
        return E_INVALIDARG;
    DBElementList* current = AsElementList(plistCurrent);
    DBElementList* replacement = AsElementList(plistNew);
    // Both lists must hold exactly cEl entries, because the store gets two bare arrays and this
    // single length. A longer cEl would make it read past their ends.
    if (!current || !replacement || cEl < 0 || current->ItemCount() != cEl || replacement->ItemCount() != cEl)
        return E_INVALIDARG;
    std::vector<MediaElement*> currentElements;
    std::vector<MediaElement*> newElements;
    if (!ListElements(current, &currentElements) || !ListElements(replacement, &newElements))
        return E_INVALIDARG;
    // Entries pair up by position: current {A, null} with new {B, C} and cEl 2 gives the pairs A
    // with B and null with C. The caller's lists keep the elements alive during the call.
    return store_->UpdateObject(nullptr, bstrId, true, fUser != VARIANT_FALSE, currentElements.data(),
                                newElements.data(), static_cast<size_t>(cEl));
}

HRESULT LumaroDatabase::ShareObject(BSTR bstrId, VARIANT_BOOL fShare)
{
    if (!bstrId)
        return E_INVALIDARG;
    std::int64_t id = 0;
    if (!ParsePlainId(bstrId, &id))
        return S_OK;
    // The value is passed on unnormalized, so VARIANT_TRUE arrives as -1 and not as 1.
    return store_->SetSharingMode(id, static_cast<BOOL>(fShare));
}

HRESULT LumaroDatabase::IsObjectShared(BSTR bstrId, VARIANT_BOOL* pfShare)
{
    if (!bstrId)
        return E_INVALIDARG;
    if (!pfShare)
        return E_POINTER;
    *pfShare = VARIANT_FALSE;
    // The output is already false at this point, so an id that does not parse and a store error
    // both leave it false.
    std::int64_t id = 0;
    if (!ParsePlainId(bstrId, &id))
        return S_OK;
    BOOL shared = FALSE;
    HRESULT hr = store_->IsObjectShared(id, &shared);
    if (FAILED(hr))
        return hr;
    *pfShare = shared ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT LumaroDatabase::DestroyObject(BSTR bstrId)
{
    if (!bstrId)
        return E_INVALIDARG;
    // The text goes to the store whole, without ParsePlainId, since it may name a file and not
    // just a numeric id.
    return store_->DestroyObject(nullptr, BstrView(bstrId), TRUE, nullptr);
}

HRESULT LumaroDatabase::BeginTran()
{
    // This class keeps no transaction state. Begin, commit and rollback act on the store itself,
    // and its result is the only sign of a call out of order.
    return store_->BeginTransaction();
}

HRESULT LumaroDatabase::CommitTran()
{
    return store_->CommitTransaction();
}

HRESULT LumaroDatabase::RollbackTran()
{
    return store_->RollbackTransaction();
}
