/*
 * Adds, removes and looks up blacklisted paths, each with one statement bound to the path.
 */
#include "medialib/store/MediaStore.h"

#include "common/sqlite/StatementBinding.h"

HRESULT MediaStore::AddToBlacklist(std::wstring_view path)
{
    SqliteStatement& insert = Statement(StoreSql::InsertBlacklist);
    StatementScope scope(insert);
    return BindAndStep(insert, path);
}

HRESULT MediaStore::RemoveFromBlacklist(std::wstring_view path)
{
    SqliteStatement& remove = Statement(StoreSql::DeleteBlacklist);
    StatementScope scope(remove);
    return BindAndStep(remove, path);
}

HRESULT MediaStore::IsBlacklisted(std::wstring_view path, BOOL* listed)
{
    SqliteStatement& select = Statement(StoreSql::SelectBlacklist);
    StatementScope scope(select);
    // S_FALSE means a row was found. A failed lookup also sets *listed to FALSE, so callers check
    // the result first.
    const HRESULT hr = BindAndStep(select, path);
    *listed = hr == S_FALSE;
    return hr;
}
