#pragma once
// The stored title key of every object below each of its containers: one SortKey row
// per Ancestor row (object, container) with the text of the object's first title (the
// lowest element id that has a text; null for none), its name and its sharing mode.
// Its index (container, title, id) is in the order of the "localecmp" collation, so a
// Search below a container, or a Browse of it, sorted by title walks the index instead
// of reading and ordering every match. Triggers keep the rows current through deletes (of objects,
// Ancestor rows and texts), rewritten texts and sharing changes; the store's writes
// that add Ancestor rows (import, moves) run SortKeyNewObjectSql or SortKeyMovedSql after them, and its edits
// of an object's properties SortKeyRetitleSql: a trigger on those inserts would make
// every insert keep a statement journal. The index is rebuilt with the other
// locale-collated indexes. FilePropSortKeyNameId names the title's Name id that
// the rows were filled for: until it is set, the rows say nothing.
#include <cstdint>
#include <string>

struct sqlite3;

// The statement that sets the rows of the object bound as its one parameter to the
// object's title.
std::string SortKeyRetitleSql();
// The statement that makes the rows of a new object, bound as its one parameter, once
// its Ancestor rows are written.
std::string SortKeyNewObjectSql();
// The statement that makes the missing rows of a moved object, bound as its one
// parameter, and of every object below it.
std::string SortKeyMovedSql();

// Whether the file holds the table.
int HasSortKeyTable(sqlite3* connection, bool* present);

// Creates the table, its indexes and triggers; failures do not stop the others.
void CreateSortKeySchema(sqlite3* connection);

// Drops and creates again the locale-collated index of the table.
void RebuildSortKeyIndex(sqlite3* connection);

// Whether the file holds the table, today's triggers and rows filled for titleNameId.
int SortKeysCurrent(sqlite3* connection, std::int64_t titleNameId, bool* current);

// Inside the caller's transaction: creates what is missing and fills the rows again
// from the Ancestor rows when they were not filled for titleNameId.
int UpgradeSortKeys(sqlite3* connection, std::int64_t titleNameId);
