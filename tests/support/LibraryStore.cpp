/*
 * Opens the media library of a data folder for the calling thread and enters scan folders through
 * the store this returns.
 */
#include "support/LibraryStore.h"

#include "common/SystemQueries.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/paths/MediaScanRecord.h"

namespace test_support {

MediaStore* OpenLibrary(const std::wstring& dataFolder)
{
    RegisterMediaStorePath(0, dataFolder + L"MediaLibrary.db", dataFolder, GetDatabaseLcid(), 60000);
    MediaStore* store = nullptr;
    return SUCCEEDED(GetMediaStoreByIndex(0, &store)) ? store : nullptr;
}

bool AddScanFolder(MediaStore& store, const std::wstring& path, int type)
{
    MediaScanRecord record;
    record.Path = path;
    record.Type = type;
    record.Dir = 1;
    BOOL changed = FALSE;
    // `changed` is not passed on: true means the call succeeded, not that a row changed.
    return SUCCEEDED(store.SetScanFolder(record, FALSE, &changed));
}

} // namespace test_support
