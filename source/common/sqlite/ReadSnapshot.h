#pragma once
// One read transaction over a run of queries: each query outside a transaction would
// otherwise begin and end a read of its own (taking and dropping the log's read lock),
// and the run reads one state of the file even while another process commits.
#include <sqlite3.h>

class ReadSnapshot {
public:
    // Begins a deferred transaction unless the connection is inside one already; then
    // it does nothing. A failed begin leaves every query to read on its own, as before.
    explicit ReadSnapshot(sqlite3* connection);
    // Ends the transaction it began.
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    sqlite3* connection_ = nullptr;
};
