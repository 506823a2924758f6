#include "medialib/metadata/ProbingHostHooks.h"

HRESULT ProbingHostHooks::ProbeMedia(int audio, const wchar_t* path, MediaProbePtr* probe)
{
    return probeTimeout_ ? MediaProbe::Create(audio, path, *probeTimeout_, probe)
                         : MediaProbe::Create(audio, path, probe);
}

void ProbingHostHooks::ReadSettings()
{
    probeTimeout_ = MediaProbe::ReadTimeoutSetting();
}

BOOL ProbingHostHooks::IsPlayableFile(const wchar_t* path)
{
    return isPlayable_ ? isPlayable_(path) : TRUE;
}

BOOL ProbingHostHooks::FillFromLookup(MediaInfo*)
{
    return FALSE;
}
