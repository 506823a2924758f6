#include "medialib/metadata/ProbingHostHooks.h"

HRESULT ProbingHostHooks::ProbeMedia(int audio, const wchar_t* path, MediaProbePtr* probe)
{
    return MediaProbe::Create(audio, path, probe);
}

BOOL ProbingHostHooks::IsPlayableFile(const wchar_t* path)
{
    return isPlayable_ ? isPlayable_(path) : TRUE;
}

BOOL ProbingHostHooks::FillFromLookup(MediaInfo*)
{
    return FALSE;
}
