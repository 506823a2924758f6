#pragma once
// The schema of the library database: creating it, rebuilding its locale-collated
// indexes, bringing a file made by an earlier version up to date, and the FileProp
// values that decide how a file is opened.
#include "platform/com/HResult.h"

#include <cstdint>

struct sqlite3;

// FileProp keys.
enum FilePropKey : int {
    FilePropSchemaState = 0,
    FilePropLcid = 1,
    FilePropNextObjectId = 2,
    FilePropNextNameId = 3,
    FilePropNextValueId = 4,
    FilePropNextUriId = 5,
    FilePropNextClassId = 6,
    FilePropNextSubPathId = 7,
    FilePropChangeCounter = 8,
    // The Name id of the title whose SortKey rows the file holds (SortKeySchema.h).
    FilePropSortKeyNameId = 9,
};

// Values of FilePropSchemaState.
enum SchemaState : std::int64_t {
    SchemaStateNone = 0,
    SchemaStateRebuildIndexes = 1,
    SchemaStateReady = 2,
};

// Runs every creation statement in order (auto_vacuum, tables, indexes, triggers). A
// failing statement does not stop the others; the statements prepared afterwards
// tell whether the file holds the schema.
void CreateLibrarySchema(sqlite3* connection);

// Drops and creates again the indexes over locale-collated texts (the title keys'
// among them), failures not stopping the sequence.
void RebuildLocaleIndexes(sqlite3* connection);

// Gives a file made by an earlier version today's trigger Edge_Delete (same effect on
// the rows, but a deletion no longer reads every holder of a shared value) and today's
// wider indexes (the objects below a container: AncestorId with Id, in place of
// AncestorId alone; an element's rows: ParentId and NameId with ValueId, in place of
// ParentId and NameId alone) and the title keys of its objects, filled for
// titleNameId (SortKeySchema.h), in one immediate transaction that finds out again
// whether another process did it first.
// Returns SQLITE_OK when the file is up to date, else the SQLite code (SQLITE_BUSY,
// SQLITE_READONLY, ...) with the file left as it was.
int UpgradeLibrarySchema(sqlite3* connection, std::int64_t titleNameId);
