#pragma once
// The work of the disc lookup: a disc seen in a drive or a library item whose metadata
// is incomplete, and what the lookup learnt about it, waiting for the UI thread to write
// it into the library.
#include "idl/ItemSource.h"
#include "medialib/metadata/MediaInfo.h"
#include "platform/com/ComPtr.h"
#include "platform/devices/cd/CdAccess.h"

#include <cstdint>
#include <string>
#include <vector>

struct DiscRequest {
    // The disc identity.
    std::wstring key;
    // OLE automation date, set when the request moves to the recent list.
    double finishedAt = 0;
    // 1 audio CD (and every item request), 0 DVD.
    int isCd = 1;
    // -1 when the disc is not in the library.
    std::int64_t libraryObjectId = -1;
    // The library object exists and has a non-empty "dc:title".
    int hasTitle = 0;
    // All zero when none was given.
    CddbSummary summary{};

    // An item request: the item (present only here), its "res", "dc:title",
    // "upnp:album" and "upnp:artist", whether the resource is a network address and
    // what is missing (kLookupMetadata, kLookupArt, kLookupProductCode).
    ComPtr<IItemSource> item;
    std::wstring path;
    std::wstring title;
    std::wstring album;
    std::wstring artist;
    int network = 0;
    DWORD wanted = 0;
};

// What a pass of an item request learnt, for its item.
struct ItemResult {
    MediaInfo info;
    ComPtr<IItemSource> item;
    // The item's library object, -1 when it is not in the local library.
    std::int64_t libraryObjectId = -1;
};

struct CdTrackEntry {
    std::wstring title;
    // Frames.
    int length = 0;
};

struct CdDiscRecord {
    // May hold several names.
    std::wstring artist;
    std::wstring album;
    std::wstring genre;
    std::wstring date;
    std::wstring artPath;
    std::vector<CdTrackEntry> tracks;
    std::wstring key;
    std::wstring upc;
    std::int64_t libraryObjectId = -1;
    int hasTitle = 0;
};

struct DvdDiscRecord {
    std::wstring key;
    std::int64_t libraryObjectId = -1;
    int hasTitle = 0;
};

// The CD database's view of a disc: track starts and the lead-out of the summary.
struct CddbDiscToc;
void FillCddbDiscToc(const CddbSummary& summary, CddbDiscToc& toc);
