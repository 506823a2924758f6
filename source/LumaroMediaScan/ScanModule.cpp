/*
 * Lets the probing hooks test file types against the module's own filter preferences, and ends
 * QuickTime only if loading them started it.
 */
#include "LumaroMediaScan/ScanModule.h"

#include "common/playback/PlayerFilterPrefs.h"
#include "common/playback/QuickTime.h"

// The lambda reads prefs_ at each call, so later reloads count; a null path is matched as empty.
ScanModule::ScanModule() : hooks_([this](const wchar_t* path) { return MatchFileType(prefs_, path ? path : L""); })
{}

void ScanModule::InitFilterPrefs()
{
    quickTimeStarted_ = Player::InitFilterPrefs(prefs_, true);
}

void ScanModule::ShutdownQuickTime()
{
    if (quickTimeStarted_)
        QuickTime::Shutdown();
    // A repeated call then does nothing.
    quickTimeStarted_ = false;
}
