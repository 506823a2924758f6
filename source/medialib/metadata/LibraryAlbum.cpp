/*
 * Fills gaps in an audio record from a matching album in the library: it finds the album, reads
 * four texts from it and then copies those the record lacks.
 */
#include "medialib/metadata/LibraryAlbum.h"

#include <iterator>
#include <new>
#include <string>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"

bool TakeLibraryAlbum(MediaInfo* info)
{
    MediaStore* store = FindThreadMediaStore(0);
    if (!store)
        return false;
    std::int64_t albumId = -1;
    // S_FALSE is the answer taken as a match here; S_OK and failures alike end the lookup. Without
    // artists the search gets null and goes by title.
    if (store->FindMusicAlbum(info->album, info->artists.empty() ? nullptr : &info->artists.front(), &albumId)
        != S_FALSE)
        return false;
    // The album's first element of each name, as the album object loaded whole gives it;
    // all read before any is lent.
    const struct {
        const wchar_t* name;
        std::wstring* field;
    } lent[] = {{L"upnp:genre", &info->genre},
                {L"dc:date", &info->date},
                {L"upnp:lmrupc", &info->upc},
                {L"upnp:albumArtURI", &info->artResource.path}};
    std::wstring texts[std::size(lent)];
    try {
        // Reading everything first means a failed read leaves the record untouched instead of half
        // filled.
        for (std::size_t i = 0; i < std::size(lent); ++i) {
            if (FAILED(store->ReadFirstElementText(albumId, lent[i].name, &texts[i])))
                return false;
        }
        for (std::size_t i = 0; i < std::size(lent); ++i) {
            if (lent[i].field->empty())
                *lent[i].field = std::move(texts[i]);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
