#pragma once
// The import folders as last read from the calling thread's store, and the thin
// entry points to the store's MediaScan rows. None of them opens a store: without
// one on the thread they do nothing.
#include <optional>
#include <string_view>
#include <vector>

#include "medialib/store/paths/MediaScanRecord.h"
#include "platform/com/HResult.h"

class ScanFolderSet {
public:
    // Reloads the folders in use, in path order, when forced, when never loaded, or
    // when the store's scan-folder counter moved since the last load; then 1. 0 when
    // nothing was reloaded or the thread has no store.
    int ReloadIfChanged(bool force);

    const std::vector<MediaScanRecord>& Folders() const { return folders_; }

private:
    std::vector<MediaScanRecord> folders_;
    std::optional<DWORD> counter_;
};

// Marks every scan folder of the store removed.
void ResetMediaScanTypes();
// Marks the scan folder with that path removed.
void UpdateMediaScan(std::wstring_view path);
// 1 with the path's row, 0 when there is none, without a store or on failure.
int ReadMediaScanEntry(std::wstring_view path, MediaScanRecord* record);
