/*
 * Thin entry points that forward to the filter preferences and QuickTime.
 */
#include "common/playback/PlayerFilterPrefs.h"

#include "common/Folders.h"
#include "common/playback/QuickTime.h"

namespace Player {

bool InitFilterPrefs(FilterPrefs& prefs, bool startQuickTime)
{
    // The file name is appended without a separator, so both folder strings must already end in
    // one.
    prefs.LoadFiles(GetInstallPath() + L"FilterPrefs.xml", GetCommonDataFolder() + L"FilterPrefs.xml");
    return startQuickTime && QuickTime::Startup() != 0;
}

} // namespace Player

int MatchFileType(FilterPrefs& prefs, std::wstring_view path)
{
    return prefs.FindFileType(path);
}
