#pragma once
// The player's use of the filter preferences: loading "FilterPrefs.xml" at start and
// asking whether a file's content agrees with its extension.
#include "common/playback/FilterPrefs.h"

#include <string_view>

namespace Player {

// Loads "FilterPrefs.xml" of the install folder and then of the data folder into the
// preferences; with startQuickTime, also starts QuickTime. Answers whether QuickTime
// was started (so the caller ends it).
bool InitFilterPrefs(FilterPrefs& prefs, bool startQuickTime);

} // namespace Player

// The preferences' file-type test of a path (FilterPrefs::FindFileType): 0 when the
// file's content contradicts its extension, else 1.
int MatchFileType(FilterPrefs& prefs, std::wstring_view path);
