/*
 * Opens, commits and rolls back a store transaction for one scope, with the opened flag recording
 * whether there is one left to end.
 */
#include "medialib/store/TransactionGuard.h"

#include "medialib/store/MediaStore.h"

HRESULT TransactionGuard::Begin()
{
    if (opened)
        return E_FAIL;
    if (store == nullptr || !store->CanBeginTransaction())
        return S_OK;
    const HRESULT hr = store->BeginTransaction();
    opened = SUCCEEDED(hr);
    return hr;
}

HRESULT TransactionGuard::Commit()
{
    if (!opened)
        return S_OK;
    const HRESULT hr = store->CommitTransaction();
    // After a failed commit the flag stays set, so the destructor still rolls back.
    if (SUCCEEDED(hr))
        opened = false;
    return hr;
}

HRESULT TransactionGuard::Rollback()
{
    if (!opened)
        return S_OK;
    // Cleared first, so a failed rollback is not repeated by the destructor.
    opened = false;
    return store->RollbackTransaction();
}
