// The graph DVD engine's events, taken on the UI thread (stills, rates, the disc going
// away, the navigator's errors), and its saved place: the marker 3, then the
// navigator's IDvdState with its class.
#include "Lumaro/player/dvd/DsDvdEngine.h"

#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/engine/EngineHosts.h"
#include "common/TraceLog.h"
#include "idl/FullScreenFrameInterface.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/PersistStreams.h"

namespace {

// The saved state's marker of this engine.
constexpr std::uint32_t kDsStateMarker = 3;

const wchar_t* ErrorEventFor(LONG_PTR code)
{
    switch (code) {
    case DVD_ERROR_InvalidDiscRegion:
    case DVD_ERROR_IncompatibleSystemAndDecoderRegions:
    case DVD_ERROR_IncompatibleDiscAndDecoderRegions:
        return PlayerEvent::kDvdRegionError;
    case DVD_ERROR_LowParentalLevel:
        return PlayerEvent::kDvdParentalLock;
    default:
        return PlayerEvent::kDvdError;
    }
}

} // namespace

void DsDvdEngine::SaveState(IStream* stream)
{
    ComPtr<IDvdState> state;
    if (stream == nullptr || !info_ || FAILED(info_->GetState(state.GetAddressOf())) || !state)
        return;
    ComPtr<IPersistStream> persist;
    if (FAILED(state.As(&persist)))
        return;
    const std::uint32_t marker = kDsStateMarker;
    if (FAILED(stream->Write(&marker, sizeof marker, nullptr)))
        return;
    OleSaveToStream(persist.Get(), stream);
}

void DsDvdEngine::RestoreState(IStream* stream)
{
    if (stream == nullptr || !control_)
        return;
    std::uint32_t marker = 0;
    if (FAILED(ReadExactly(stream, &marker, sizeof marker)) || marker != kDsStateMarker)
        return;
    ComPtr<IDvdState> state;
    if (FAILED(OleLoadFromStream(stream, IDvdState::Iid, reinterpret_cast<void**>(state.GetAddressOf()))) || !state)
        return;
    // Flushed, so the saved place shows at once instead of after what the pins hold of
    // the disc's start.
    control_->SetState(state.Get(), DVD_CMD_FLAG_Flush | DVD_CMD_FLAG_Block, nullptr);
}

void DsDvdEngine::ProcessEvents(IFullScreenFrame* frame)
{
    for (;;) {
        ComPtr<IMediaEventEx> events;
        {
            std::lock_guard hold(eventsLock_);
            events = events_;
        }
        LONG code = 0;
        LONG_PTR param1 = 0;
        LONG_PTR param2 = 0;
        if (!events || events->GetEvent(&code, &param1, &param2, 0) != S_OK)
            return;
        HandleEvent(code, param1, frame);
        events->FreeEventParams(code, param1, param2);
        // A stop while handling released the event interface: the rest went with it.
        std::lock_guard hold(eventsLock_);
        if (!events_)
            return;
    }
}

void DsDvdEngine::HandleEvent(LONG code, LONG_PTR param1, IFullScreenFrame* frame)
{
    switch (code) {
    case EC_DVD_STILL_ON:
        stillEvent_ = 1;
        break;
    case EC_DVD_STILL_OFF:
        stillEvent_ = 0;
        break;
    case EC_DVD_PLAYBACK_RATE_CHANGE:
        // The rate × 10,000.
        rate_ = static_cast<double>(param1) / 10000.0;
        break;
    case EC_DVD_DISC_EJECTED:
        services_->StopAll();
        break;
    case EC_DVD_ERROR:
        GetTraceLog().ErrorInt(L"DVD Error", static_cast<LONG>(param1));
        if (param1 >= DVD_ERROR_Unexpected && param1 <= DVD_ERROR_IncompatibleDiscAndDecoderRegions) {
            const wchar_t* event = ErrorEventFor(param1);
            services_->StopAll();
            if (frame != nullptr)
                frame->FireEvent(event);
        }
        break;
    default:
        break;
    }
}
