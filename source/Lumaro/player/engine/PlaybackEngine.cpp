#include "Lumaro/player/engine/PlaybackEngine.h"

#include "Lumaro/graph/MediaGraph.h"

PlaybackEngine::PlaybackEngine(EnginePlayer* player, IPlayerEventSink* sink) : player_(player), sink_(sink)
{}

PlaybackEngine::~PlaybackEngine() = default;

void PlaybackEngine::Attach(IFullScreenFrame* frame, HWND frameWindow)
{
    frame_ = frame;
    videoWindow_ = frameWindow;
}

HRESULT PlaybackEngine::Start(OSDScreenMode displayMethod, const std::wstring&, const std::wstring&)
{
    displayMethod_ = displayMethod;
    return S_OK;
}

void PlaybackEngine::StopThreads()
{}

LONG PlaybackEngine::SendCommand(EngineCommand, LONG_PTR, LONG_PTR, int)
{
    return 0;
}

LONG PlaybackEngine::Stop(int, int)
{
    return 0;
}

HRESULT PlaybackEngine::StartPlay(PlayRequest*, IFullScreenFrame*)
{
    return E_NOTIMPL;
}

void PlaybackEngine::OnGraphNotify(bool, IFullScreenFrame*)
{}

void PlaybackEngine::OnSecondaryGraphNotify()
{}

void PlaybackEngine::RequestGoTo(const std::wstring&, const std::wstring&)
{}

BOOL PlaybackEngine::IsScreenFree()
{
    return 1;
}

BOOL PlaybackEngine::IsUiSoundAllowed()
{
    return 1;
}

BOOL PlaybackEngine::IsContinuouslySeekable()
{
    return 0;
}

std::int64_t PlaybackEngine::GetPosition()
{
    return 0;
}

void PlaybackEngine::GetVideoSize(long* width, long* height)
{
    *width = 0;
    *height = 0;
}
