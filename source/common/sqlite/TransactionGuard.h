#pragma once
// One transaction scope for every database of the system. A database that keeps its
// own begin, commit and rollback (with whatever it does around them) is a
// TransactionHost; a TransactionGuard opens a transaction on it only when none is
// open (otherwise the operation joins the open one), and rolls back on every way out
// unless committed. A guard that joined and ends without its commit tells the host,
// whose open transaction then holds a write that failed halfway.
#include "platform/com/HResult.h"

class TransactionHost {
public:
    // FALSE while a transaction is open or the database is closed: a guard then joins.
    virtual BOOL CanBeginTransaction() const = 0;
    virtual HRESULT BeginTransaction() = 0;
    virtual HRESULT CommitTransaction() = 0;
    virtual HRESULT RollbackTransaction() = 0;
    // A guard that joined the open transaction ended without committing.
    virtual void JoinedScopeFailed() {}

protected:
    ~TransactionHost() = default;
};

class TransactionGuard {
public:
    explicit TransactionGuard(TransactionHost* host) : host_(host) {}
    ~TransactionGuard() { Rollback(); }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    // E_FAIL when this guard already opened a transaction; S_OK without opening one
    // when the host is null or cannot begin one now.
    HRESULT Begin();
    // Commit and Rollback act only on a transaction that this guard opened; the host's
    // answer is returned (E_UNEXPECTED when that transaction is already gone). Rolling
    // back a joined guard tells the host so.
    HRESULT Commit();
    HRESULT Rollback();

private:
    TransactionHost* host_;
    bool opened_ = false;
    bool joined_ = false;
};
