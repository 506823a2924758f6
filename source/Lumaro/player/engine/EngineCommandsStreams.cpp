// Stream and text commands: the audio channel, subtitle, language and angle choices,
// their names, the time texts of what plays and the source's header title.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/engine/CdPlayer.h"
#include "Lumaro/player/engine/DvdEngine.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/QtMovieEngine.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/devices/XcardDecoderInterfaces.h"
#include "platform/dshow/installed/DecoderInterfaces.h"

namespace {

// Switches audio channel, subtitle, language and angle, and builds the texts that describe streams
// and times. Requests go to the DVD engine when a DVD plays, otherwise to QuickTime where it has
// an answer, or to the active graph. Channel modes run from 0 to 2, and this test keeps other
// values from passing between the settings, the graph's decoder and the caller. Texts are gathered
// in a local string and copied out by WriteText; several handlers skip that copy when there is
// nothing to say, which leaves the caller's text as it was.
bool IsChannelMode(ULONG mode)
{
    return mode <= 2;
}

} // namespace

void PlaybackEngine::ApplyAudioChannel()
{
    if (QuickTimePlays())
        return;
    const DWORD mode = Settings::MainProcessRecord().audioChannelMode;
    if (displayMethod_ == osmXcard) {
        ComPtr<IXcardAudio> audio;
        // The decoder reference lives until the end of the if statement, so the object stays alive
        // while it is queried and used.
        if (const ComPtr<IUnknown> decoder = XcardDecoderObject(); decoder
            && SUCCEEDED(decoder->QueryInterface(IXcardAudio::Iid, reinterpret_cast<void**>(audio.GetAddressOf()))))
            audio->SetAudioChannel(mode);
        // The Xcard does its own decoding, so the graph isn't searched even when the card offers
        // no audio interface.
        return;
    }
    if (!activeGraph_)
        return;
    if (!IsChannelMode(mode))
        return;
    ComPtr<IMpegAudioDecoder> decoder;
    activeGraph_->FindFilterWithInterface(decoder.GetAddressOf());
    // The pointer is the only sign of success: it stays null when no filter in the graph has the
    // interface.
    if (decoder)
        decoder->put_DualMode(mode);
}

void PlaybackEngine::OnChangeAudioChannel(CommandFrame&)
{
    // A reference into the settings record, so the new mode is already stored when
    // ApplyAudioChannel reads it.
    DWORD& mode = Settings::MainProcessRecord().audioChannelMode;
    // Cycles 0, 1, 2 and back to 0; a stored value above 2 also returns to 0.
    mode = mode >= 2 ? 0 : mode + 1;
    ApplyAudioChannel();
}

void PlaybackEngine::OnGetAudioChannel(CommandFrame& frame)
{
    auto* out = reinterpret_cast<int*>(frame.inPointer);
    if (out == nullptr)
        return;
    if (QuickTimePlays()) {
        *out = 0;
        return;
    }
    // Nothing is written here, so the caller's initial value stands.
    if (displayMethod_ == osmXcard || !activeGraph_)
        return;
    ComPtr<IMpegAudioDecoder> decoder;
    activeGraph_->FindFilterWithInterface(decoder.GetAddressOf());
    ULONG mode = 0;
    // A decoder's answer outside 0 to 2 is ignored as well.
    if (decoder && SUCCEEDED(decoder->get_DualMode(&mode)) && IsChannelMode(mode))
        *out = static_cast<int>(mode);
}

void PlaybackEngine::OnChangeSubtitle(CommandFrame&)
{
    if (DvdPlays())
        currentDvd_->ChangeSubtitle();
    else if (!QuickTimePlays() && activeGraph_)
        activeGraph_->NextSubtitleStream();
}

void PlaybackEngine::OnChangeLanguage(CommandFrame&)
{
    if (DvdPlays())
        currentDvd_->ChangeLanguage();
    else if (!QuickTimePlays() && activeGraph_)
        activeGraph_->NextAudioStream();
}

void PlaybackEngine::OnChangeAngle(CommandFrame&)
{
    if (currentDvd_)
        currentDvd_->ChangeAngle();
}

void PlaybackEngine::OnGetSubtitle(CommandFrame& frame)
{
    std::wstring text;
    // A DVD's text is written even if it comes back empty, while a graph without subtitle streams
    // returns before WriteText.
    if (DvdPlays())
        currentDvd_->GetSubtitleText(&text);
    else if (!QuickTimePlays() && activeGraph_ && !activeGraph_->SubtitleStreams().empty())
        activeGraph_->GetSubtitleStreamName(&text);
    else
        return;
    WriteText(frame, text);
}

void PlaybackEngine::OnGetAngle(CommandFrame& frame)
{
    if (!DvdPlays())
        return;
    std::wstring text;
    currentDvd_->GetAngleText(&text);
    WriteText(frame, text);
}

void PlaybackEngine::OnGetAudioLang(CommandFrame& frame)
{
    std::wstring text;
    if (DvdPlays())
        currentDvd_->GetAudioText(&text);
    else if (!QuickTimePlays() && activeGraph_ && !activeGraph_->AudioStreams().empty())
        activeGraph_->GetAudioStreamName(&text);
    else
        return;
    WriteText(frame, text);
}

void PlaybackEngine::OnGetCurrentMediaTime(CommandFrame& frame)
{
    std::wstring text;
    // GetPositionText fills title and chapter, position, and duration, in that order; a null
    // argument leaves that part out.
    if (DvdPlays())
        currentDvd_->GetPositionText(nullptr, &text, nullptr);
    else if (QuickTimePlays())
        quickTime_->GetPositionText(&text);
    else if (activeGraph_)
        activeGraph_->GetPositionText(&text);
    // An empty text isn't copied, so the caller keeps what it had.
    if (!text.empty())
        WriteText(frame, text);
}

void PlaybackEngine::OnGetTotalMediaTime(CommandFrame& frame)
{
    std::wstring text;
    if (DvdPlays())
        currentDvd_->GetPositionText(nullptr, nullptr, &text);
    else if (QuickTimePlays())
        quickTime_->GetDurationText(&text);
    else if (activeGraph_)
        activeGraph_->GetDurationText(&text);
    if (!text.empty())
        WriteText(frame, text);
}

void PlaybackEngine::OnGetDvdTitleChapter(CommandFrame& frame)
{
    if (!DvdPlays())
        return;
    std::wstring text;
    currentDvd_->GetPositionText(&text, nullptr, nullptr);
    WriteText(frame, text);
}

void PlaybackEngine::OnGetCurrentCdTrack(CommandFrame& frame)
{
    auto* out = reinterpret_cast<int*>(frame.inPointer);
    if (out == nullptr || !AudioCdPlays())
        return;
    const int current = cd_->Current();
    const std::vector<int>& order = cd_->PlayOrder();
    // Current() is a place in the play order, not a track. With the order 4, 0, 2 and a current
    // place of 1, the answer is track 0. A place outside the list, such as -1 or any place in an
    // empty order, is passed on unchanged.
    if (current < 0 || current >= static_cast<int>(order.size()))
        *out = current;
    else
        *out = order[static_cast<std::size_t>(current)];
}

void PlaybackEngine::MediaTimeText(std::wstring* text)
{
    std::wstring current;
    std::wstring total;
    if (DvdPlays()) {
        std::wstring titleChapter;
        currentDvd_->GetPositionText(&titleChapter, &current, &total);
        *text = titleChapter + L" " + current + L" | " + total;
        return;
    }
    if (QuickTimePlays()) {
        quickTime_->GetPositionText(&current);
        quickTime_->GetDurationText(&total);
    } else if (activeGraph_) {
        activeGraph_->GetPositionText(&current);
        activeGraph_->GetDurationText(&total);
    }
    text->clear();
    if (AudioCdPlays()) {
        int track = -1;
        CommandFrame trackFrame;
        // Goes through the command handler with a local frame, so the shuffled order is resolved
        // in one place.
        trackFrame.inPointer = reinterpret_cast<LONG_PTR>(&track);
        OnGetCurrentCdTrack(trackFrame);
        // Tracks count from 0 but are shown from 1 with two digits: track 8 reads "T:09 " and
        // track 9 reads "T:10 ". If the handler writes nothing, -1 shows as 00.
        const int number = track + 1;
        *text = L"T:" + std::wstring(number < 10 ? L"0" : L"") + std::to_wstring(number) + L" ";
        // Times are added only when both are known; otherwise the track number stands alone.
        if (!current.empty() && !total.empty())
            *text += current + L" | " + total;
        return;
    }
    *text = current;
    // Without a total, the position is shown by itself and no separator is left dangling.
    if (!current.empty() && !total.empty())
        *text += L" | " + total;
}

void PlaybackEngine::OnGetMediaTimeText(CommandFrame& frame)
{
    if (stopped_)
        return;
    std::wstring text;
    MediaTimeText(&text);
    WriteText(frame, text);
}

void PlaybackEngine::OnGetStreamInfo(CommandFrame& frame)
{
    auto* info = reinterpret_cast<StreamHeaderInfo*>(frame.inPointer);
    if (info != nullptr && !QuickTimePlays() && activeGraph_)
        activeGraph_->GetStreamTitleAndBitrate(info);
}
