#include "LumaroMediaScan/ScanModule.h"

#include "common/playback/PlayerFilterPrefs.h"
#include "common/playback/QuickTime.h"

void ScanModule::InitFilterPrefs()
{
    quickTimeStarted_ = Player::InitFilterPrefs(prefs_, true);
}

void ScanModule::ShutdownQuickTime()
{
    if (quickTimeStarted_)
        QuickTime::Shutdown();
    quickTimeStarted_ = false;
}

HRESULT ScanModule::ProbeMedia(int, const wchar_t*, MediaProbePtr* probe)
{
    probe->reset();
    return E_NOTIMPL;
}

BOOL ScanModule::IsPlayableFile(const wchar_t* path)
{
    return MatchFileType(prefs_, path ? path : L"");
}

BOOL ScanModule::FillFromLookup(MediaInfo*)
{
    return FALSE;
}
