#pragma once
// The scope of a writing store operation: it opens a transaction only when none is
// open (otherwise the operation joins the open one), and rolls back on every way out
// unless committed.
#include "platform/com/HResult.h"

class MediaStore;

class TransactionGuard {
public:
    explicit TransactionGuard(MediaStore* store) : store(store) {}
    ~TransactionGuard() { Rollback(); }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    // E_FAIL when this guard already opened a transaction; S_OK without opening one
    // when the store is null or a transaction is open already.
    HRESULT Begin();
    // Commit and Rollback act only on a transaction that this guard opened.
    HRESULT Commit();
    HRESULT Rollback();

private:
    MediaStore* store;
    bool opened = false;
};
