#pragma once
// The import settings of one path as the settings pages read and write them: a property
// bag with "path", "autotype", "type", "dir", "dirstruct", "filename" and the seven
// defaults "genre", "album", "artist", "actor", "director", "year", "mpaa", in that order.
#include "idl/LumaroPropertyBag.h"

#include <array>
#include <string>
#include <string_view>

struct ImportSettings {
    int type = 0;
    std::wstring folderPattern;
    std::wstring fileNamePattern;
    // genre, album, artist, actor, director, year, mpaa.
    std::array<std::wstring, 7> defaults;
};

// Splits an escaped comma list into the seven defaults; a missing value is "".
std::array<std::wstring, 7> SplitImportDefaults(std::wstring_view additional);

// A new bag with the settings (its "type" is settings.type); the bag's creation failure.
HRESULT MakeScanEntryBag(std::wstring_view path, int autoType, bool dir, const ImportSettings& settings,
                         ILumaroPropertyBag** bag);

// The settings a bag names: "type" as a number, the patterns and the defaults as texts;
// a value that is missing or does not convert stays empty (0 for the type).
ImportSettings ReadImportSettings(ILumaroPropertyBag* bag);
