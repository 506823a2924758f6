#pragma once
// One open element of a DIDL-Lite import: the ids of its row, the namespace prefixes
// declared in its scope and the rows of its children, which wait until it closes.
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An Edge row waiting for the batch writer.
struct PendingRow {
    std::int64_t id;
    std::int64_t parentId;
    // -1 for a text row.
    std::int64_t nameId;
    // -1 for an element row.
    std::int64_t valueId;
    DWORD flags;
};

struct ImportFrame {
    // Replaces the Uri id of an equal prefix, or adds the prefix.
    void SetPrefix(std::wstring_view prefix, std::int64_t uriId);
    // Removes the prefix from this scope; false when it was not declared here.
    bool RemovePrefix(std::wstring_view prefix);
    // The Uri id of a prefix declared in this scope, or -1.
    std::int64_t FindPrefix(std::wstring_view prefix) const;

    struct Prefix {
        std::wstring prefix;
        std::int64_t uriId;
    };
    std::vector<Prefix> prefixes;
    std::vector<PendingRow> pendingRows;
    std::int64_t nameId = -1;
    // The element's own row; for the root frame, the target container.
    std::int64_t edgeId = -1;
    // "upnp:class": the element has no row of its own.
    bool isClass = false;
    // "res" or "upnp:albumArtURI": the text is a path.
    bool isPath = false;
    bool isContainer = false;
    // For an object: its class once the class element closed; -1 until then.
    std::int64_t classId = -1;
};
