/*
 * Indexes the parsed segments from the end: of 3, depth 0 reads segments[2].
 */
#include "medialib/context/ScanFolderRecord.h"

wchar_t ScanFolderRecord::LevelLetter(int depth) const
{
    const size_t levels = segments.size();
    if (depth < 0 || static_cast<size_t>(depth) >= levels)
        return 0;
    return segments[levels - static_cast<size_t>(depth) - 1].letter;
}
