#pragma once
// Filing an object's album, artist, actor, director and genre values under the
// category containers. The per-class step after an import or an update hands every
// value that counts for the object's class to the store's category writer: the store
// itself (MediaStore::FindOrCreateCategoryContainer) unless another one is set.
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>

// The kinds of category, numbered as the predefined containers they live under.
enum CategoryKind : int {
    CategoryMusicAlbum = 11,
    CategoryMusicArtist = 12,
    CategoryMusicGenre = 13,
    CategoryPictureAlbum = 14,
    CategoryVideoAlbum = 15,
    CategoryVideoActor = 16,
    CategoryVideoDirector = 17,
    CategoryVideoGenre = 18,
};

// One value of an object, collected while the object is written.
struct CategoryValue {
    // Name id of the property that carried the value; -1 when unknown.
    std::int64_t propertyNameId = -1;
    // The object's id; -1 for a plain lookup.
    std::int64_t itemId = -1;
    // The value; the writer may replace it by the title it chose.
    std::wstring text;
};

class CategoryWriter {
public:
    virtual ~CategoryWriter() = default;
    // Finds the category container of the value under the kind's predefined container
    // and, with create set, makes it when missing. containerId is -1 when none was
    // found or made.
    virtual HRESULT FindOrCreateCategoryContainer(int kind, bool create, bool musicVideo, CategoryValue& value,
                                                  std::int64_t* containerId) = 0;
};
