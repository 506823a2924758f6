#include "medialib/store/MediaStore.h"

#include "common/sqlite/SqliteResult.h"
#include "common/sqlite/StatementBinding.h"
#include "platform/kernel/Time.h"

#include <new>
#include <utility>

DWORD MediaStore::IdCacheNow() const
{
    return idCacheClock ? idCacheClock() : GetTickCount();
}

void MediaStore::SetIdCacheClock(std::function<DWORD()> clock)
{
    idCacheClock = std::move(clock);
}

void MediaStore::ClearIdCaches()
{
    nameCache.Clear();
    uriCache.Clear();
    valueCache.Clear();
    classNameCache.Clear();
    nameUris.clear();
    containerClasses.clear();
}

// A failed or empty read leaves the text empty and caches nothing.
void MediaStore::GetCachedText(IdStringCache& cache, StoreSql statement, std::int64_t id, std::wstring* text)
{
    text->clear();
    if (id == -1)
        return;
    const DWORD now = IdCacheNow();
    if (const std::wstring* cached = cache.Find(id, now)) {
        *text = *cached;
        return;
    }
    cache.Purge(now);
    SqliteStatement& select = Statement(statement);
    StatementScope scope(select);
    if (BindAndStep(select, id) == S_FALSE)
        *text = cache.Store(id, now, select.ColumnText(0));
}

void MediaStore::GetNameById(std::int64_t id, std::wstring* text)
{
    GetCachedText(nameCache, StoreSql::SelectNameText, id, text);
}

void MediaStore::GetUriById(std::int64_t id, std::wstring* text)
{
    GetCachedText(uriCache, StoreSql::SelectUriText, id, text);
}

void MediaStore::GetValueById(std::int64_t id, std::wstring* text)
{
    GetCachedText(valueCache, StoreSql::SelectValueText, id, text);
}

void MediaStore::GetClassNameById(std::int64_t id, std::wstring* text)
{
    GetCachedText(classNameCache, StoreSql::SelectClassFullName, id, text);
}

HRESULT MediaStore::GetNameUriId(std::int64_t nameId, std::int64_t* uriId)
{
    *uriId = -1;
    if (nameId == -1)
        return S_OK;
    if (const auto found = nameUris.find(nameId); found != nameUris.end()) {
        *uriId = found->second;
        return S_FALSE;
    }
    SqliteStatement& select = Statement(StoreSql::SelectNameUri);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, nameId);
    if (hr != S_FALSE)
        return hr;
    *uriId = select.ColumnInt64(0);
    try {
        nameUris.emplace(nameId, *uriId);
    } catch (const std::bad_alloc&) {
        // Read again next time.
    }
    return S_FALSE;
}

HRESULT MediaStore::IsContainerClass(std::int64_t classId, bool* container)
{
    *container = false;
    if (classId == -1)
        return S_OK;
    if (const auto found = containerClasses.find(classId); found != containerClasses.end()) {
        *container = found->second;
        return S_OK;
    }
    const std::int64_t containerClass = wellKnownIds[WellKnownClass::Container];
    SqliteStatement& select = Statement(StoreSql::SelectClassAncestors);
    StatementScope scope(select);
    HRESULT hr = BindAndStep(select, classId);
    for (; hr == S_FALSE; hr = SqliteResultToHResult(select.Step())) {
        if (select.ColumnInt64(0) == containerClass)
            *container = true;
    }
    if (FAILED(hr))
        return hr;
    try {
        containerClasses.emplace(classId, *container);
    } catch (const std::bad_alloc&) {
        // Read again next time.
    }
    return S_OK;
}
