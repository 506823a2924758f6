// Stand-in for the engine's command handlers until they land: the few rows the engine's
// own operations lean on (stop, restart, end of stream, the user aspect ratio and the
// DVD chapter's stopped answer), and the shared operations with nothing to do.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/engine/EnginePlayer.h"
#include "Lumaro/player/engine/PlaybackEngine.h"

void PlaybackEngine::RunCommand(UINT command, CommandFrame& frame)
{
    switch (command) {
    case ecRestartItem:
        RestartItem();
        break;
    case ecGetAspectRatio: {
        const float ratio = player_->UserAspectRatio();
        *reinterpret_cast<float*>(frame.inPointer) = ratio != 0 ? ratio : 1.0f;
        break;
    }
    case ecStop:
        StopPlayback(0, static_cast<int>(frame.inPointer), static_cast<int>(frame.inValue));
        break;
    case ecRestartSecondGraph:
        secondaryGraph_->RestartAtNormalRate();
        break;
    case ecRestartActiveGraph:
        activeGraph_->RestartAtNormalRate();
        break;
    case ecStepVcdList:
        if (mediaKind_ == emkFile)
            StopPlayback(0, 1, 1);
        break;
    case ecPlayDvdChapter:
        frame.result = stopped_;
        break;
    default:
        break;
    }
}

void PlaybackEngine::ApplyVolume()
{}

void PlaybackEngine::ApplyAudioChannel()
{}

void PlaybackEngine::ApplyXcardAudioMode()
{}

void PlaybackEngine::ApplyEqualizer()
{}

void PlaybackEngine::ApplyTranscoderSetting()
{}

bool PlaybackEngine::GetAutoAspectRatio(float*)
{
    return false;
}

void PlaybackEngine::RecomputePictureGeometry()
{}

void PlaybackEngine::ResumeXcard(int, int)
{}

void PlaybackEngine::RestartItem()
{
    if (!stopped_)
        activeGraph_->RestartAtNormalRate();
}
