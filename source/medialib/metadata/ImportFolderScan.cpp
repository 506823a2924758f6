/*
 * Packs the user's choices for an import folder into one scan record and hands it to the calling
 * thread's store.
 */
#include "medialib/metadata/ImportFolderScan.h"

#include <new>
#include <string>
#include <vector>

#include "avvocab/UpnpCsv.h"
#include "medialib/store/MediaStoreRegistry.h"

HRESULT AddImportFolderScan(std::wstring_view path, int type, int dir, std::wstring_view folderPattern,
                            std::wstring_view fileNamePattern, std::wstring_view genre, std::wstring_view album,
                            std::wstring_view artist, std::wstring_view actor, std::wstring_view director,
                            std::wstring_view year, std::wstring_view mpaa)
{
    MediaStore* store = GetMediaStore(0);
    if (!store)
        return E_FAIL;
    try {
        // The joined list carries no names, so a default is known by its position alone. Keep this
        // order, and keep empty values in their places: dropping an empty genre would move the
        // album into its slot.
        const std::vector<std::wstring> defaults = {std::wstring(genre), std::wstring(album),    std::wstring(artist),
                                                    std::wstring(actor), std::wstring(director), std::wstring(year),
                                                    std::wstring(mpaa)};
        const MediaScanRecord record{
            std::wstring(path),     type, type, std::wstring(folderPattern), std::wstring(fileNamePattern), dir,
            UpnpCsv::Join(defaults)};
        // The store reports here whether the row changed; callers get just the HRESULT.
        BOOL changed = FALSE;
        return store->SetScanFolder(record, FALSE, &changed);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
