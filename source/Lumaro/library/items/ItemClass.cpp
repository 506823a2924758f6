#include "Lumaro/library/items/ItemClass.h"

bool IsClassDerivedFrom(std::wstring_view className, std::wstring_view baseName)
{
    return className.starts_with(baseName)
        && (className.size() == baseName.size() || className[baseName.size()] == L'.');
}

bool IsPlaylistClass(std::wstring_view className)
{
    for (std::wstring_view playlist : {L"object.item.playlistext", L"object.container.playlistContainer",
                                       L"object.container.movieSet", L"object.item.playlistItem"}) {
        if (IsClassDerivedFrom(className, playlist))
            return true;
    }
    return false;
}
