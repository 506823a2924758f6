/*
 * Keeps an index of paths as a tree of component rows, each filed under its parent's id, with -1
 * above the first component; values hang on the row of a path's last component. IndexPath extends
 * the tree through FileComponent, the Find methods walk down it, RenamePathValue gives a value a
 * new id and place, and CollectUnusedPathValues prunes it. filedPathTrail remembers the components
 * and ids of the last filed path; it is dropped when those rows may be gone: outside a
 * transaction, when filing a component fails, and before pruning.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementRows.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/store/paths/PathComponents.h"

#include <new>

HRESULT MediaStore::IndexPath(std::wstring_view path, std::int64_t valueId, bool flush)
{
    std::vector<std::wstring_view> components;
    try {
        components = SplitPathComponents(path);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (components.empty())
        return S_OK;
    // Outside a transaction (none open, or one that SQLite rolled back on an error) the
    // rows of the last path may be gone.
    if (sqlite3_get_autocommit(connection.get()))
        filedPathTrail.clear();
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    // The components that this path shares with the last one filed in the transaction
    // are known: the files of one folder come one after the other.
    std::int64_t parentId = -1;
    size_t known = 0;
    // With "/m/a/1.mp3" filed last, "/m/a/2.mp3" matches "/", "m" and "a": known is 3, parentId is
    // the id of "a", and only "2.mp3" is looked up.
    while (known < components.size() && known < filedPathTrail.size()
           && filedPathTrail[known].name == components[known])
        parentId = filedPathTrail[known++].id;
    // The trail is cut to the shared part, so that the components pushed below continue it in
    // order.
    filedPathTrail.resize(known);
    // Starts true so that components are looked up; once FileComponent misses one it stays false,
    // since a row just created has no children to find.
    bool found = true;
    bool created = false;
    for (size_t i = known; i < components.size(); ++i) {
        const std::wstring_view component = components[i];
        if (FAILED(hr = FileComponent(component, &found, &parentId))) {
            filedPathTrail.clear();
            return hr;
        }
        created = created || !found;
        try {
            filedPathTrail.push_back({std::wstring(component), parentId});
        } catch (const std::bad_alloc&) {
            filedPathTrail.clear();
            return E_OUTOFMEMORY;
        }
    }
    {
        SqliteStatement& select = Statement(StoreSql::SelectPathValue);
        StatementScope scope(select);
        if (FAILED(hr = BindAndStep(select, parentId, valueId)))
            return hr;
    }
    // S_FALSE means that the value is already filed here and nothing needs rewriting.
    if (hr != S_FALSE) {
        // A value lies in one place only.
        SqliteStatement& remove = Statement(StoreSql::DeletePathValue);
        {
            StatementScope scope(remove);
            if (FAILED(hr = BindAndStep(remove, valueId)))
                return hr;
        }
        SqliteStatement& insert = Statement(StoreSql::InsertPathValue);
        StatementScope scope(insert);
        if (FAILED(hr = BindAndStep(insert, parentId, valueId)))
            return hr;
    }
    // New rows took ids from AllocateId, so the counters are flushed before the commit; a path
    // made of known components skips this, as does RenamePathValue with flush false.
    if (created && flush && FAILED(hr = FlushSharedCounters()))
        return hr;
    return guard.Commit();
}

// parentId holds the parent's id on entry and the component's own id on success, ready for the
// next level.
HRESULT MediaStore::FileComponent(std::wstring_view component, bool* found, std::int64_t* parentId)
{
    HRESULT hr = S_OK;
    // The short name of a file is its long name here; the statements still take both.
    if (*found) {
        SqliteStatement& select = Statement(StoreSql::SelectSubPath);
        StatementScope scope(select);
        // :pid appears twice and is bound once, by its name's number.
        if (FAILED(hr = BindAndStep(select, *parentId, component, component)))
            return hr;
        if (hr == S_FALSE) {
            *parentId = select.ColumnInt64(0);
            return S_OK;
        }
        *found = false;
    }
    std::int64_t id = -1;
    if (FAILED(hr = AllocateId(IdCounter::SubPath, &id)))
        return hr;
    SqliteStatement& insert = Statement(StoreSql::InsertSubPath);
    StatementScope scope(insert);
    if (FAILED(hr = BindAndStep(insert, id, *parentId, component, component)))
        return hr;
    *parentId = id;
    return S_OK;
}

HRESULT MediaStore::FindSubPath(std::int64_t parentId, std::wstring_view path, std::vector<std::int64_t>* valueIds)
{
    std::vector<std::int64_t> reached;
    HRESULT hr = FindPathComponents(parentId, path, &reached);
    // Takes the values filed at the reached rows themselves, not those further down.
    for (size_t i = 0; SUCCEEDED(hr) && i < reached.size(); ++i)
        hr = CollectFirstColumn(Statement(StoreSql::SelectPathValuesOf), valueIds, reached[i]);
    return hr;
}

HRESULT MediaStore::FindPathValuesAtOrBelow(std::wstring_view path, std::vector<std::int64_t>* valueIds)
{
    std::vector<std::int64_t> components;
    HRESULT hr = FindPathComponents(-1, path, &components);
    // Breadth first: the list grows by the children of each row it reaches.
    for (size_t i = 0; SUCCEEDED(hr) && i < components.size(); ++i) {
        // Children appended at the end of a pass are visited by later passes, because size() is
        // read anew each time.
        hr = CollectFirstColumn(Statement(StoreSql::SelectPathValuesOf), valueIds, components[i]);
        if (SUCCEEDED(hr))
            hr = CollectFirstColumn(Statement(StoreSql::SelectSubPathChildren), &components, components[i]);
    }
    return hr;
}

HRESULT MediaStore::FindPathComponents(std::int64_t parentId, std::wstring_view path,
                                       std::vector<std::int64_t>* reached)
{
    try {
        const std::vector<std::wstring_view> components = SplitPathComponents(path);
        if (components.empty())
            return S_OK;
        // Every row whose long or short name matches continues the walk.
        std::vector<std::int64_t> level{parentId};
        // A component without a match empties the level, the remaining ones then find nothing, and
        // the caller gets S_OK with no rows added.
        for (const std::wstring_view component : components) {
            std::vector<std::int64_t> next;
            for (const std::int64_t parent : level) {
                const HRESULT hr =
                    CollectFirstColumn(Statement(StoreSql::SelectSubPathByName), &next, parent, component);
                if (FAILED(hr))
                    return hr;
            }
            level = std::move(next);
        }
        reached->insert(reached->end(), level.begin(), level.end());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MediaStore::RenamePathValue(std::int64_t valueId, std::wstring_view newText, std::int64_t* newValueId)
{
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    // The value's counted references follow it to its new id.
    std::int64_t newId = -1;
    // Pending counts are keyed by the old id, so they must be written before the row changes its
    // id.
    if (FAILED(hr = FlushValueReferences()) || FAILED(hr = AllocateId(IdCounter::Value, &newId)))
        return hr;
    transactionValues.Clear();
    {
        SqliteStatement& update = Statement(StoreSql::UpdateValueTextAndId);
        StatementScope scope(update);
        if (FAILED(hr = BindAndStep(update, newText, newId, valueId)))
            return hr;
    }
    if (FAILED(hr = IndexPath(newText, newId, false)))
        return hr;
    {
        SqliteStatement& update = Statement(StoreSql::UpdateEdgeValueId);
        StatementScope scope(update);
        if (FAILED(hr = BindAndStep(update, newId, valueId)))
            return hr;
    }
    if (FAILED(hr = guard.Commit()))
        return hr;
    *newValueId = newId;
    return S_OK;
}

HRESULT MediaStore::CollectUnusedPathValues()
{
    TransactionGuard guard(this);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    // The rows remembered here may be deleted below, and IndexPath would then file new components
    // under a missing parent.
    filedPathTrail.clear();
    {
        SqliteStatement& remove = Statement(StoreSql::DeleteOrphanPathValues);
        StatementScope scope(remove);
        if (FAILED(hr = BindAndStep(remove)))
            return hr;
    }
    // Each pass removes the rows that have become leaves without values.
    SqliteStatement& remove = Statement(StoreSql::DeleteUnusedSubPathLeaves);
    // A lone "/m/a/1.mp3" without values goes in four passes, from "1.mp3" up to "/"; the fifth
    // changes nothing and ends the loop.
    do {
        StatementScope scope(remove);
        if (FAILED(hr = BindAndStep(remove)))
            return hr;
    } while (sqlite3_changes(connection.get()) > 0);
    return guard.Commit();
}
