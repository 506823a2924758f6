#pragma once
// The process's one copy of the "Media Type" rows of HKEY_CLASSES_ROOT, read the first
// time a network source asks and never changed afterwards, so any thread reads it
// without a lock. A stream is typed by its URL's extension, or else by the check-byte
// sets that its first 256 bytes match.
#include "platform/dshow/core/MediaTypeRows.h"

#include <string_view>
#include <vector>

class MediaTypeTable {
public:
    // The bytes a check-byte set is matched against.
    static constexpr size_t kCheckedBytes = 256;

    static const MediaTypeTable& Instance();

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": the fields read before the first one that
    // does not parse are kept, the rest stay zero; a text without the leading brace, or
    // null, gives GUID_NULL.
    static GUID StringToGuid(const wchar_t* text);

    explicit MediaTypeTable(std::vector<MediaTypeRow> rows) : rows_(std::move(rows)) {}

    // The first row with this extension (no dot, ASCII case ignored); null for none.
    const MediaTypeRow* FindByExtension(std::wstring_view extension) const;
    // The first check-byte row any one of whose sets matches the bytes. A set matches
    // when each of its groups lies within the first kCheckedBytes bytes and the bytes
    // there, ANDed with its mask, equal its value; a set without groups matches
    // anything. Null for none.
    const MediaTypeRow* FindByContent(const BYTE* bytes, size_t size) const;

private:
    std::vector<MediaTypeRow> rows_;
};
