#pragma once
// What the library context keeps of one scan folder: its kind and its patterns, in
// the record the metadata reader parses, so the levels it parses from a file of the
// folder are the ones LevelLetter reads.
#include "medialib/metadata/ScanFolderPatterns.h"

struct ScanFolderRecord : ScanFolderPatterns {
    // A new record is of the mixed kind with empty texts.
    ScanFolderRecord() { scanType = msptMixed; }

    // The letter of the parsed level that lies depth levels above the deepest one;
    // 0 when there is no such level (every depth before the reader parsed a file).
    wchar_t LevelLetter(int depth) const;
};
