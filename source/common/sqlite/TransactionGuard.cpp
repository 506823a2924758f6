#include "common/sqlite/TransactionGuard.h"

HRESULT TransactionGuard::Begin()
{
    if (opened_)
        return E_FAIL;
    if (host_ == nullptr || !host_->CanBeginTransaction())
        return S_OK;
    const HRESULT hr = host_->BeginTransaction();
    opened_ = SUCCEEDED(hr);
    return hr;
}

HRESULT TransactionGuard::Commit()
{
    if (!opened_)
        return S_OK;
    const HRESULT hr = host_->CommitTransaction();
    if (SUCCEEDED(hr))
        opened_ = false;
    return hr;
}

HRESULT TransactionGuard::Rollback()
{
    if (!opened_)
        return S_OK;
    opened_ = false;
    return host_->RollbackTransaction();
}
