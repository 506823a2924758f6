/*
 * Tests a class name against four playlist classes through MediaClass::IsPrefixOf and stops at the
 * first that matches.
 */
#include "Lumaro/library/items/ItemClass.h"

#include "medialib/didl/MediaClass.h"

bool IsPlaylistClass(std::wstring_view className)
{
    for (std::wstring_view playlist : {L"object.item.playlistext", L"object.container.playlistContainer",
                                       L"object.container.movieSet", L"object.item.playlistItem"}) {
        if (MediaClass::IsPrefixOf(className, playlist))
            return true;
    }
    return false;
}
