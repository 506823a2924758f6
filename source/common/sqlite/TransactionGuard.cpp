/*
 * Keeps a guard's scope in two flags: opened_ after its own begin succeeded, joined_ when the host
 * could not begin one, so only the opener commits or rolls back.
 */
#include "common/sqlite/TransactionGuard.h"

HRESULT TransactionGuard::Begin()
{
    if (opened_)
        return E_FAIL;
    if (host_ == nullptr)
        return S_OK;
    if (!host_->CanBeginTransaction()) {
        joined_ = true;
        return S_OK;
    }
    const HRESULT hr = host_->BeginTransaction();
    opened_ = SUCCEEDED(hr);
    return hr;
}

HRESULT TransactionGuard::Commit()
{
    joined_ = false;
    if (!opened_)
        return S_OK;
    const HRESULT hr = host_->CommitTransaction();
    if (SUCCEEDED(hr))
        opened_ = false;
    return hr;
}

HRESULT TransactionGuard::Rollback()
{
    if (joined_) {
        joined_ = false;
        host_->JoinedScopeFailed();
    }
    if (!opened_)
        return S_OK;
    // Cleared before the call, so the destructor does not roll back again.
    opened_ = false;
    return host_->RollbackTransaction();
}
