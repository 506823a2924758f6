/*
 * Runs the prepared statements one step each and moves the open flag by their outcome.
 */
#include "common/sqlite/TransactionState.h"

#include "common/sqlite/SqliteResult.h"

namespace {

HRESULT StepOnce(SqliteStatement& statement)
{
    // The scope resets the statement before and after the step, so the same prepared statement can
    // run again for the next transaction.
    StatementScope scope(statement);
    return SqliteResultToHResult(statement.Step());
}

}

HRESULT TransactionState::Begin(SqliteStatement& begin)
{
    if (open_)
        return E_UNEXPECTED;
    const HRESULT hr = StepOnce(begin);
    if (SUCCEEDED(hr))
        open_ = true;
    return hr;
}

HRESULT TransactionState::Commit(SqliteStatement& commit)
{
    if (!open_)
        return E_UNEXPECTED;
    const HRESULT hr = StepOnce(commit);
    if (SUCCEEDED(hr))
        open_ = false;
    return hr;
}

HRESULT TransactionState::Rollback(SqliteStatement& rollback)
{
    if (!open_)
        return S_OK;
    open_ = false;
    return StepOnce(rollback);
}
