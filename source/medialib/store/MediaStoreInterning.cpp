#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementBinding.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/DebugOutput.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Class names come from peers and files: a bound on their depth keeps the creation
// of ancestors (and their ClassAncestor rows) small.
constexpr size_t kMaxClassSegments = 32;
constexpr size_t kMaxClassNameLength = 1024;

bool IsAcceptableClassName(std::wstring_view fullName)
{
    return fullName.size() <= kMaxClassNameLength
        && static_cast<size_t>(std::count(fullName.begin(), fullName.end(), L'.')) < kMaxClassSegments;
}

}

HRESULT MediaStore::GetOrCreateName(bool create, std::wstring_view name, std::int64_t uriId, std::int64_t* id)
{
    HRESULT hr = S_OK;
    {
        SqliteStatement& select = Statement(StoreSql::SelectName);
        StatementScope scope(select);
        if ((hr = BindAndStep(select, name, uriId)) == S_FALSE)
            *id = select.ColumnInt64(0);
    }
    if (hr != S_OK || !create)
        return hr;
    std::int64_t newId = -1;
    if (FAILED(hr = AllocateId(IdCounter::Name, &newId)))
        return hr;
    SqliteStatement& insert = Statement(StoreSql::InsertName);
    StatementScope scope(insert);
    if (FAILED(hr = BindAndStep(insert, newId, name, uriId)))
        return hr;
    *id = newId;
    return S_OK;
}

HRESULT MediaStore::FindNameId(std::wstring_view name, std::int64_t* id)
{
    *id = -1;
    SqliteStatement& select = Statement(StoreSql::FindName);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, name);
    if (hr == S_FALSE)
        *id = select.ColumnInt64(0);
    return hr;
}

HRESULT MediaStore::GetOrCreateUri(bool create, std::wstring_view uri, std::wstring_view prefix, std::int64_t* id)
{
    if (uri.empty())
        prefix = {};
    HRESULT hr = S_OK;
    std::int64_t existingId = -1;
    std::wstring storedUri;
    {
        SqliteStatement& select = Statement(StoreSql::SelectUriByPrefix);
        StatementScope scope(select);
        if ((hr = BindAndStep(select, prefix)) == S_FALSE) {
            existingId = select.ColumnInt64(0);
            storedUri = select.ColumnText(1);
        }
    }
    if (FAILED(hr))
        return hr;
    if (hr == S_FALSE) {
        // A prefix declared again with another namespace keeps its id.
        if (!uri.empty() && storedUri != uri) {
            SqliteStatement& update = Statement(StoreSql::UpdateUri);
            StatementScope scope(update);
            if (FAILED(hr = BindAndStep(update, uri, prefix, existingId)))
                return hr;
        }
        *id = existingId;
        return S_FALSE;
    }
    if (!create)
        return S_OK;
    std::int64_t newId = -1;
    if (FAILED(hr = AllocateId(IdCounter::Uri, &newId)))
        return hr;
    SqliteStatement& insert = Statement(StoreSql::InsertUri);
    StatementScope scope(insert);
    if (FAILED(hr = BindAndStep(insert, uri.empty() ? kDidlLiteNamespace : uri, prefix, newId)))
        return hr;
    *id = newId;
    return S_OK;
}

HRESULT MediaStore::FindUriIdByPrefix(std::wstring_view prefix, std::int64_t* id)
{
    if (prefix.empty()) {
        *id = wellKnownIds[WellKnownUri::Default];
        return *id == -1 ? S_OK : S_FALSE;
    }
    *id = -1;
    SqliteStatement& select = Statement(StoreSql::SelectUriByPrefix);
    StatementScope scope(select);
    const HRESULT hr = BindAndStep(select, prefix);
    if (hr == S_FALSE)
        *id = select.ColumnInt64(0);
    return hr;
}

HRESULT MediaStore::GetOrCreateValue(bool create, std::int64_t propId, std::int64_t attribId, std::wstring_view text,
                                     std::int64_t* id)
{
    // Outside a transaction, or in one that SQLite rolled back on an error, another
    // writer may have changed the values.
    const bool cacheHolds = inTransaction && !sqlite3_get_autocommit(connection.get());
    if (cacheHolds) {
        if (const std::int64_t known = transactionValues.Find(text, propId, attribId); known != -1) {
            *id = known;
            return S_FALSE;
        }
    }
    const auto remember = [&](std::int64_t valueId) {
        if (!cacheHolds)
            return;
        try {
            transactionValues.Add(text, propId, attribId, valueId);
        } catch (const std::bad_alloc&) {
            // The value is only not cached.
        }
    };
    HRESULT hr = S_OK;
    {
        // The collation finds "Rock" and "rock" equal; only the exact text is this value.
        SqliteStatement& select = Statement(StoreSql::SelectValue);
        StatementScope scope(select);
        hr = BindAndStep(select, propId, attribId, text);
        for (; hr == S_FALSE; hr = SqliteResultToHResult(select.Step())) {
            if (select.ColumnText(2) == text) {
                *id = select.ColumnInt64(0);
                remember(*id);
                return S_FALSE;
            }
        }
    }
    if (FAILED(hr) || !create)
        return hr;
    std::int64_t newId = -1;
    if (FAILED(hr = AllocateId(IdCounter::Value, &newId)))
        return hr;
    SqliteStatement& insert = Statement(StoreSql::InsertValue);
    StatementScope scope(insert);
    if (FAILED(hr = BindAndStep(insert, newId, text, propId, attribId)))
        return hr;
    *id = newId;
    remember(newId);
    return S_OK;
}

HRESULT MediaStore::GetOrCreateClass(bool create, std::wstring_view name, std::int64_t parentId,
                                     std::wstring_view fullName, std::int64_t* id)
{
    HRESULT hr = S_OK;
    {
        SqliteStatement& select = Statement(StoreSql::SelectClass);
        StatementScope scope(select);
        if ((hr = BindAndStep(select, name, parentId)) == S_FALSE)
            *id = select.ColumnInt64(0);
    }
    if (hr != S_OK || !create)
        return hr;
    std::int64_t newId = -1;
    if (FAILED(hr = AllocateId(IdCounter::Class, &newId)))
        return hr;
    {
        SqliteStatement& insert = Statement(StoreSql::InsertClass);
        StatementScope scope(insert);
        if (FAILED(hr = BindAndStep(insert, newId, parentId, name, fullName)))
            return hr;
    }
    if (FAILED(hr = CreateClassAncestors(newId, parentId)))
        return hr;
    *id = newId;
    return S_OK;
}

HRESULT MediaStore::CreateClassAncestors(std::int64_t classId, std::int64_t parentId)
{
    // The class itself, then every ancestor of its parent.
    std::vector<std::int64_t> ancestors{classId};
    HRESULT hr = S_OK;
    {
        SqliteStatement& select = Statement(StoreSql::SelectClassAncestors);
        StatementScope scope(select);
        for (hr = BindAndStep(select, parentId); hr == S_FALSE; hr = SqliteResultToHResult(select.Step()))
            ancestors.push_back(select.ColumnInt64(0));
    }
    if (FAILED(hr))
        return hr;
    SqliteStatement& insert = Statement(StoreSql::InsertClassAncestor);
    for (const std::int64_t ancestor : ancestors) {
        StatementScope scope(insert);
        if (FAILED(hr = BindAndStep(insert, classId, ancestor)))
            return hr;
    }
    return S_OK;
}

HRESULT MediaStore::FindClassByFullName(bool create, std::wstring_view fullName, std::int64_t* id)
{
    if (create && !IsAcceptableClassName(fullName))
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    {
        SqliteStatement& select = Statement(StoreSql::SelectClassByFullName);
        StatementScope scope(select);
        if ((hr = BindAndStep(select, fullName)) == S_FALSE)
            *id = select.ColumnInt64(0);
    }
    if (hr != S_OK)
        return hr;
    if (!create) {
        *id = -1;
        return S_OK;
    }
    const size_t dot = fullName.rfind(L'.');
    if (dot == std::wstring_view::npos)
        return E_INVALIDARG;
    std::int64_t parentId = -1;
    if (FAILED(hr = FindClassByFullName(true, fullName.substr(0, dot), &parentId)))
        return hr;
    return GetOrCreateClass(true, fullName.substr(dot + 1), parentId, fullName, id);
}

HRESULT MediaStore::SetEdgeClass(std::int64_t objectId, std::int64_t classId, bool isContainer)
{
    if (classId == -1)
        classId = wellKnownIds[isContainer ? WellKnownClass::Container : WellKnownClass::Item];
    HRESULT hr = S_OK;
    {
        SqliteStatement& select = Statement(StoreSql::SelectEdgeClass);
        StatementScope scope(select);
        hr = BindAndStep(select, objectId);
    }
    if (FAILED(hr))
        return hr;
    SqliteStatement& write = Statement(hr == S_FALSE ? StoreSql::UpdateEdgeClass : StoreSql::InsertEdgeClass);
    StatementScope scope(write);
    return BindAndStep(write, classId, objectId);
}

HRESULT MediaStore::RegisterNamespace(std::wstring_view prefix, std::wstring_view uri)
{
    std::int64_t id = -1;
    HRESULT hr = GetOrCreateUri(false, uri, prefix, &id);
    if (FAILED(hr))
        return hr;
    if (id == -1) {
        // A new row takes a new id, which only a transaction may write.
        TransactionGuard guard(this);
        if (FAILED(hr = guard.Begin()) || FAILED(hr = GetOrCreateUri(true, uri, prefix, &id))
            || FAILED(hr = guard.Commit()))
            return hr;
    }
    namespaces.Set(prefix, id);
    return S_OK;
}

std::int64_t MediaStore::FindRegisteredNamespace(std::wstring_view prefix) const
{
    if (prefix.empty())
        return wellKnownIds[WellKnownUri::Default];
    return namespaces.Find(prefix);
}

HRESULT MediaStore::RegisterWellKnownIds(bool create)
{
    HRESULT hr = S_OK;
    for (int i = 0; i < static_cast<int>(WellKnownUri::Count); ++i) {
        const auto uri = static_cast<WellKnownUri>(i);
        const WellKnownNamespace& known = GetWellKnownNamespace(uri);
        if (FAILED(hr = GetOrCreateUri(create, known.uri, known.prefix, &wellKnownIds[uri])))
            return hr;
    }
    for (int i = 0; i < static_cast<int>(WellKnownName::Count); ++i) {
        const auto name = static_cast<WellKnownName>(i);
        const std::int64_t uriId = wellKnownIds[GetWellKnownNameNamespace(name)];
        if (FAILED(hr = GetOrCreateName(create, GetWellKnownName(name), uriId, &wellKnownIds[name])))
            return hr;
    }
    // "object" is the one class without a parent.
    const std::wstring_view object = GetWellKnownClass(WellKnownClass::Object);
    if (FAILED(hr = GetOrCreateClass(create, object, -1, object, &wellKnownIds[WellKnownClass::Object])))
        return hr;
    for (int i = 1; i < static_cast<int>(WellKnownClass::Count); ++i) {
        const auto classId = static_cast<WellKnownClass>(i);
        if (FAILED(hr = FindClassByFullName(create, GetWellKnownClass(classId), &wellKnownIds[classId])))
            return hr;
    }
    return S_OK;
}

std::int64_t MediaStore::GetPredefinedContainerId(int number) const
{
    if (number < 0 || number >= PredefinedContainerCount)
        return -1;
    return predefinedIds[static_cast<size_t>(number)];
}

bool MediaStore::IsPredefinedContainer(std::int64_t id) const
{
    return id != -1 && std::find(predefinedIds.begin(), predefinedIds.end(), id) != predefinedIds.end();
}

HRESULT MediaStore::CollectUnusedValues()
{
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr) || FAILED(hr = FlushValueReferences()))
        return hr;
    transactionValues.Clear();
    {
        SqliteStatement& remove = Statement(StoreSql::DeleteUnusedValues);
        StatementScope scope(remove);
        if (FAILED(hr = BindAndStep(remove)))
            return hr;
    }
    return guard.Commit();
}

HRESULT MediaStore::DumpNamespaces()
{
    SqliteStatement& select = Statement(StoreSql::SelectNamespaces);
    StatementScope scope(select);
    HRESULT hr = BindAndStep(select);
    for (; hr == S_FALSE; hr = SqliteResultToHResult(select.Step())) {
        const std::wstring prefix = select.ColumnText(1);
        if (prefix == L"xmlns")
            continue;
        std::wstring line = L"\txmlns";
        if (!prefix.empty())
            line += L":" + prefix;
        line += L"=\"" + select.ColumnText(0) + L"\"\n";
        WriteDebugOutput(line);
    }
    return hr;
}
