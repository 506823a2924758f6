#pragma once
// The transaction of a database whose begin, commit and rollback are prepared
// statements of its own: the statement texts, and whether a transaction is open.
// Hosts of TransactionGuard build their answers on it.
#include "common/sqlite/SqliteStatement.h"
#include "platform/com/HResult.h"

inline constexpr const char* kBeginTransactionSql = "begin immediate transaction";
inline constexpr const char* kCommitTransactionSql = "commit transaction";
inline constexpr const char* kRollbackTransactionSql = "rollback transaction";

class TransactionState {
public:
    bool IsOpen() const { return open_; }
    // Forgets an open transaction, as closing the connection does.
    void Reset() { open_ = false; }
    // E_UNEXPECTED when one is open already; open once the statement succeeds.
    HRESULT Begin(SqliteStatement& begin);
    // E_UNEXPECTED when none is open; closed once the statement succeeds.
    HRESULT Commit(SqliteStatement& commit);
    // S_OK without running anything when none is open; closed whatever the
    // statement answers, since SQLite ends the transaction on a failed rollback too.
    HRESULT Rollback(SqliteStatement& rollback);

private:
    bool open_ = false;
};
