/*
 * Finds the media type row for a stream, by extension or by leading bytes. Both lookups scan the
 * rows in their stored order and return a pointer into the table, which stays valid as long as the
 * table does.
 */
#include "Lumaro/graph/sources/MediaTypeTable.h"

#include "common/playback/FilterPrefs.h"
#include "platform/com/AsciiCase.h"

#include <algorithm>

namespace {
bool GroupMatchesWindow(const CheckByteGroup& group, const BYTE* bytes, size_t size)
{
    const size_t window = std::min(size, MediaTypeTable::kCheckedBytes);
    // The offset is checked before it is subtracted, so the unsigned difference cannot wrap.
    // Offset 250 with length 8 fails, as only 6 bytes remain of 256; a negative length becomes
    // huge and fails too.
    if (group.offset < 0 || static_cast<size_t>(group.offset) > window
        || static_cast<size_t>(group.length) > window - static_cast<size_t>(group.offset))
        return false;
    for (size_t i = 0; i < static_cast<size_t>(group.length); ++i)
        if ((bytes[static_cast<size_t>(group.offset) + i] & group.mask[i]) != group.value[i])
            return false;
    return true;
}

bool SetMatchesWindow(const CheckByteRule& set, const BYTE* bytes, size_t size)
{
    return std::all_of(set.groups.begin(), set.groups.end(),
                       [&](const CheckByteGroup& group) { return GroupMatchesWindow(group, bytes, size); });
}
}

const MediaTypeTable& MediaTypeTable::Instance()
{
    // A local static is built once even when several threads arrive together.
    static const MediaTypeTable table(ReadMediaTypeRows(&MediaTypeTable::StringToGuid));
    return table;
}

GUID MediaTypeTable::StringToGuid(const wchar_t* text)
{
    if (!text || text[0] != L'{')
        return GUID_NULL;
    return GuidFromText(text + 1);
}

const MediaTypeRow* MediaTypeTable::FindByExtension(std::wstring_view extension) const
{
    if (extension.empty())
        return nullptr;
    for (const auto& row : rows_)
        if (!row.extension.empty() && EqualsIgnoringAsciiCase(std::wstring_view(row.extension), extension))
            return &row;
    return nullptr;
}

const MediaTypeRow* MediaTypeTable::FindByContent(const BYTE* bytes, size_t size) const
{
    for (const auto& row : rows_) {
        // Rows with an extension are matched by extension only.
        if (!row.extension.empty())
            continue;
        for (const auto& set : row.checkBytes)
            if (SetMatchesWindow(set, bytes, size))
                return &row;
    }
    return nullptr;
}
