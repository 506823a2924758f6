#pragma once
// The inputs of MediaStore::Search, a ContentDirectory search over the library.
#include "avvocab/UpnpFilter.h"
#include "avvocab/UpnpSortCriteria.h"
#include "idl/UpnpAvTypes.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <string_view>
#include <vector>

class CancelCallback;
class DidlObjectSink;
struct ISequentialStream;
struct ServerAddressRecord;

struct SearchRequest {
    // The media server's addresses for the request; non-null turns resource values
    // into URLs on them, null leaves local paths.
    const ServerAddressRecord* serverAddresses = nullptr;
    // The searched container; 0 is the root.
    std::int64_t containerId = 0;
    // False returns shared objects only and counts only shared children.
    bool allObjects = false;
    DWORD writerOptions = 0;
    // Postfix criteria; null or empty matches every object below the container.
    const std::vector<SearchCriterion>* criteria = nullptr;
    // Null admits every property.
    const std::vector<UpnpFilterEntry>* filter = nullptr;
    const std::vector<SortCriterion>* sort = nullptr;
    // Matches before it are counted but not returned.
    DWORD startingIndex = 0;
    // 0 returns every match from the starting index on.
    DWORD requestedCount = 0;
    // When not empty, every object is shown as its id, "-" and this text, with this
    // text as its parent and its stored id as refID.
    std::wstring_view parentText;
    // Receives each object; without it the result is written as DIDL-Lite (UTF-8,
    // without declaration) to output.
    DidlObjectSink* sink = nullptr;
    ISequentialStream* output = nullptr;
    CancelCallback* cancel = nullptr;
    // Clearing it runs even a search that could take the one-key shortcut as the
    // general statement; both give the same objects and counts.
    bool allowShortcut = true;
};
