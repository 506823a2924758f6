#pragma once
// The idle scanner's working-set trim: the clean pages of files that the process maps
// (the code and constants of the program and its libraries) leave its resident set.
// They stay in the page cache, shared with every other process that maps them, and a
// later touch maps them again without reading the disk. Only read-only mappings whose
// every page still holds the file's bytes are trimmed: a mapping that holds pages of
// the process's own (a writable one, or a read-only one written before, such as a
// library's relocated tables) is left alone, so no data is lost. Call it on a thread
// while no other thread of the process loads or unloads a library. Returns the
// kilobytes resident in the trimmed mappings before the trim; 0 when the process's
// mappings could not be read.
#include <cstddef>

std::size_t TrimFileWorkingSet();
