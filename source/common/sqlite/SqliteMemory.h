#pragma once
// How SQLite takes memory in the programs that write and read the library.
//
// Page caches: by default each page cache, that of every temporary B-tree included,
// starts with one block for its first 20 pages. The library's delete trigger groups and
// materializes rows for every removed element, so every edit made and freed several
// such blocks; with glibc's starting thresholds each free gave the top of the heap back
// to the system and the next statement mapped it again (page faults and a TLB
// shoot-down on every core), a cost that grew with the library. Without the starting
// block a cache takes its pages one by one as it fills them, from the ordinary heap.
//
// Memory statistics: SQLite counts every allocation and free under one process-wide
// lock unless told not to; nothing here reads the counts, and the scanner's import
// makes several allocations per stored row.
//
// Call once at the start of a program, before anything opens a database: SQLite takes
// the settings only before its first use, and they are the same for the whole process.
void ConfigureSqliteMemory();
