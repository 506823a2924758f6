#pragma once
// The work of the disc lookup: a disc seen in a drive, and what the lookup learnt about
// it, waiting for the UI thread to write it into the library.
#include "platform/devices/cd/CdAccess.h"

#include <cstdint>
#include <string>
#include <vector>

struct DiscRequest {
    // The disc identity.
    std::wstring key;
    // OLE automation date, set when the request moves to the recent list.
    double finishedAt = 0;
    // 1 audio CD, 0 DVD.
    int isCd = 1;
    // -1 when the disc is not in the library.
    std::int64_t libraryObjectId = -1;
    // The library object exists and has a non-empty "dc:title".
    int hasTitle = 0;
    // All zero when none was given.
    CddbSummary summary{};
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
