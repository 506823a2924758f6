// The Xcard output: the card's TV standard, HDTV and progressive modes, its picture
// values and audio mode, and the driver's registry values kept in step. Everything
// here runs on the engine thread; off the Xcard the operations do nothing or answer
// the NTSC frame.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/engine/DvdEngine.h"
#include "Lumaro/player/engine/EnginePlayer.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/XcardFramePainter.h"
#include "Lumaro/player/engine/XcardModes.h"
#include "Lumaro/settings/MainSettings.h"
#include "idl/FullScreenFrameInterface.h"
#include "platform/com/ClassFactory.h"
#include "platform/devices/XcardDecoderInterfaces.h"

namespace {

// A TV frame is 720 wide with 480 or 576 lines. The 480 is also the size used when the card gives
// no answer and the base of the pixel aspect correction in ApplyXcardOutput.
constexpr LONG kTvWidth = 720;
constexpr LONG kNtscLines = 480;
constexpr LONG kPalLines = 576;

// Asks the decoder for one of the card's interfaces. A null decoder or a refused query gives an
// empty pointer, so callers test the result and need not look at an HRESULT.
template <typename Interface>
ComPtr<Interface> XcardInterface(IUnknown* decoder)
{
    ComPtr<Interface> object;
    if (decoder)
        decoder->QueryInterface(Interface::Iid, reinterpret_cast<void**>(object.GetAddressOf()));
    return object;
}

} // namespace

// Finds the decoder by walking the active graph and taking the first filter that answers
// IXcardOutput. Without one it falls back to the primary graph's own decoder filter, which may be
// null. The search runs anew on each call, so the answer follows the graph as it changes.
ComPtr<IUnknown> PlaybackEngine::XcardDecoderObject() const
{
    ComPtr<IEnumFilters> filters;
    if (activeGraph_ && activeGraph_->Builder()
        && SUCCEEDED(activeGraph_->Builder()->EnumFilters(filters.GetAddressOf()))) {
        ComPtr<IBaseFilter> filter;
        while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
            if (XcardInterface<IXcardOutput>(filter.Get()))
                return ComPtr<IUnknown>(filter.Get());
        }
    }
    return ComPtr<IUnknown>(primaryGraph_ ? primaryGraph_->XcardDecoderFilter() : nullptr);
}

// Reads the flags and frequency from the decoder or, failing that, from the engine of a playing
// DVD. False means that neither was there or that the decoder refused its flags; the values may
// then be unset, which is why callers start them at zero.
bool PlaybackEngine::GetXcardOutputFlags(DWORD* flags, DWORD* frequency)
{
    if (const ComPtr<IXcardOutput> output = XcardInterface<IXcardOutput>(XcardDecoderObject().Get())) {
        output->GetFrequency(frequency);
        return SUCCEEDED(output->GetOutputFlags(flags));
    }
    if (!DvdPlays())
        return false;
    // The DVD engine's TV standard takes the place of the frequency. Its two reads are not
    // checked: a value it does not write stays 0 and the answer is still true.
    int standard = 0;
    int value = 0;
    currentDvd_->GetTvStandard(&standard);
    currentDvd_->GetOutputFlags(&value);
    *frequency = static_cast<DWORD>(standard);
    *flags = static_cast<DWORD>(value);
    return true;
}

void PlaybackEngine::SetXcardOutputFlags(DWORD flags)
{
    if (const ComPtr<IXcardOutput> output = XcardInterface<IXcardOutput>(XcardDecoderObject().Get()))
        output->SetOutputFlags(flags);
    else if (DvdPlays())
        currentDvd_->SetOutputFlags(static_cast<int>(flags));
}

// Takes the same two sources as GetXcardOutputFlags, but here a failed read from the DVD engine is
// reported as false and leaves the index untouched.
bool PlaybackEngine::GetXcardHdtvMode(DWORD* index)
{
    if (const ComPtr<IXcardOutput> output = XcardInterface<IXcardOutput>(XcardDecoderObject().Get()))
        return SUCCEEDED(output->GetHdtvMode(index));
    if (!DvdPlays())
        return false;
    int value = 0;
    if (FAILED(currentDvd_->GetOutputIndex(&value)))
        return false;
    *index = static_cast<DWORD>(value);
    return true;
}

void PlaybackEngine::SetXcardHdtvMode(DWORD index)
{
    if (const ComPtr<IXcardOutput> output = XcardInterface<IXcardOutput>(XcardDecoderObject().Get()))
        output->SetHdtvMode(index);
    else if (DvdPlays())
        currentDvd_->SetOutputIndex(static_cast<int>(index));
}

// Sends the mode to the decoder or the DVD engine and keeps it in the settings record even when
// neither took it, so that ApplyXcardAudioMode can send it again later.
void PlaybackEngine::SetXcardAudioMode(DWORD mode)
{
    if (displayMethod_ != osmXcard)
        return;
    // Without the decoder a playing DVD takes the mode through its engine's aspect-mode
    // write, which puts it in the card's terms.
    if (const ComPtr<IXcardAudio> audio = XcardInterface<IXcardAudio>(XcardDecoderObject().Get()))
        audio->SetAudioMode(mode);
    else if (DvdPlays())
        currentDvd_->SetAspectMode(static_cast<int>(mode));
    Settings::MainProcessRecord().xcardAudioMode = mode;
    ApplyVolume();
}

void PlaybackEngine::ApplyXcardAudioMode()
{
    if (displayMethod_ == osmXcard)
        SetXcardAudioMode(Settings::MainProcessRecord().xcardAudioMode);
}

// The order is the reverse of the flag operations: a playing DVD gets the values through its
// engine even when a decoder could be found, and the decoder is asked only otherwise.
void PlaybackEngine::ApplyXcardPicture()
{
    if (displayMethod_ != osmXcard)
        return;
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    if (DvdPlays()) {
        currentDvd_->SetBrightness(static_cast<int>(settings.xcardBrightness));
        currentDvd_->SetSaturation(static_cast<int>(settings.xcardSaturation));
        currentDvd_->SetContrast(static_cast<int>(settings.xcardContrast));
        return;
    }
    if (const ComPtr<IXcardPicture> picture = XcardInterface<IXcardPicture>(XcardDecoderObject().Get())) {
        picture->SetBrightness(settings.xcardBrightness);
        picture->SetSaturation(settings.xcardSaturation);
        picture->SetContrast(settings.xcardContrast);
    }
}

// Turns the settings into card flags and an HDTV index, writes both, then works out the size of
// the resulting output. Off the Xcard the size is simply 720 by 480. If the card does not answer,
// nothing is written to it, but the same default size still goes to the frame.
void PlaybackEngine::ApplyXcardSettings()
{
    if (displayMethod_ != osmXcard) {
        xcardWidth_ = kTvWidth;
        xcardHeight_ = kNtscLines;
        RecomputePictureGeometry();
        return;
    }
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    WriteXcardAspectValues(settings.tvAspect == tvaWide);

    LONG width = kTvWidth;
    LONG height = kNtscLines;
    DWORD flags = 0;
    DWORD frequency = 0;
    DWORD index = 0;
    if (GetXcardOutputFlags(&flags, &frequency) && GetXcardHdtvMode(&index)) {
        // Bits that a case does not name are carried over from the card. Only output modes 1 and 2
        // keep the HDTV index that was read; the others put it back to 0.
        DWORD next = flags;
        switch (settings.xcardOutputMode) {
        case 0:
            // For example, flags of 0x2C2 become 0x003: the bits of 0x2E0 go, 0x02 stays and 0x01
            // is set.
            next = (flags & ~0x2E0u) | 0x01;
            index = 0;
            break;
        case 1:
        case 2: {
            // Both modes set 0x80, and mode 2 also sets 0x40. On an HDTV output 0x01 is cleared,
            // otherwise it is set. The addition below acts as a plain OR, because the mask has
            // just cleared both variant bits: 0x2C3 in mode 1 gives 0x03 + 0x80 = 0x83.
            const DWORD variant = settings.xcardOutputMode == 1 ? 0x80 : 0xC0;
            if (flags & XcardOutputHdtv)
                next = ((flags & ~0x240u) | variant) & ~0x01u;
            else
                next = ((flags & ~0x2C0u) + variant) | 0x01;
            break;
        }
        case 3:
            next = (flags & ~0xE0u) | 0x201;
            index = 0;
            break;
        default:
            next = flags & ~0xE1u;
            index = 0;
            break;
        }
        // The material's frequency overrides the standard chosen so far: 50 Hz swaps bit 0x08 for
        // 0x02, and anything else swaps 0x02 for 0x08. Flags of 0x09 at 50 Hz become 0x03.
        if (settings.autoFreq)
            next = frequency == XcardFrequency50 ? (next & ~0x08u) | 0x02 : (next & ~0x02u) | 0x08;
        SetXcardOutputFlags(next);
        SetXcardHdtvMode(index);

        // The size follows the flags just written, not those read. The automatic case is tested
        // before HDTV, so an output that follows the frequency gets 480 or 576 lines even with the
        // HDTV flag set.
        if (next & (XcardOutputTv | XcardOutputHdtv)) {
            if (settings.autoFreq || (next & XcardOutputAutoFrequency)) {
                lastFrequency_ = static_cast<int>(frequency);
                height = frequency == XcardFrequency50 ? kPalLines : kNtscLines;
            } else if (next & XcardOutputHdtv) {
                XcardModeSize mode;
                // A mode text that does not parse, or one with no width, leaves the size at 720 by
                // 480.
                if (ParseHdtvMode(ReadHdtvModeText(static_cast<int>(index)), &mode) && mode.width > 0) {
                    width = mode.width;
                    height = mode.height;
                }
            } else if (next & XcardOutputPal) {
                height = kPalLines;
            }
        } else {
            ReadCurrentProgressiveMode(&width, &height);
        }
    }
    xcardWidth_ = width;
    xcardHeight_ = height;
    if (frame_)
        frame_->XcardQuery(width, height);
    RecomputePictureGeometry();
}

// Applies the settings again when an automatic output meets a frequency other than the last one,
// and answers true only then. A fixed standard, or a card that does not answer, gives false.
bool PlaybackEngine::FollowXcardFrequency()
{
    if (displayMethod_ != osmXcard)
        return false;
    DWORD flags = 0;
    DWORD frequency = 0;
    if (!GetXcardOutputFlags(&flags, &frequency))
        return false;
    // The material's frequency decides the TV standard: a new one (50 or 60 Hz) takes
    // the card's output and the picture size with it.
    const bool automatic = Settings::MainProcessRecord().autoFreq || (flags & XcardOutputAutoFrequency);
    if (!automatic || static_cast<int>(frequency) == lastFrequency_)
        return false;
    ApplyXcardSettings();
    // Also off the TV outputs, where the settings keep no frequency: once per change.
    lastFrequency_ = static_cast<int>(frequency);
    return true;
}

// The TV frame size is read before ApplyXcardSettings writes to the card, so the player gets the
// geometry of the flags as they stand on entry.
void PlaybackEngine::ApplyXcardOutput()
{
    if (displayMethod_ == osmXcard) {
        // Nothing plays: the graph that feeds the TV is built again for the new output.
        if (stopped_)
            activeGraph_->Reopen();
        long width = 0;
        long height = 0;
        GetTvFrameSize(0, &width, &height);
        const float pixelAspect = frame_ ? frame_->GetAspectRatio() : 1.0f;
        // The frame's aspect is scaled by the line count over 480: an aspect of 1.0 gives 1.0 on
        // 480 lines and 576 / 480 = 1.2 on 576.
        player_->SetOutputGeometry(width, height, width, height,
                                   pixelAspect * static_cast<float>(height) / static_cast<float>(kNtscLines));
    }
    ApplyXcardSettings();
}

// Moves the output one step on from its present standard, writes it until the card keeps it, then
// applies the settings and announces the change. Output mode 4, shown as VGA by
// OnGetOutputModeText, has no standard to change.
void PlaybackEngine::ChangeTvStandard()
{
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    const DWORD outputMode = settings.xcardOutputMode;
    DWORD flags = 0;
    DWORD frequency = 0;
    DWORD index = 0;
    if (displayMethod_ != osmXcard || outputMode == 4 || !GetXcardOutputFlags(&flags, &frequency)
        || !GetXcardHdtvMode(&index))
        return;
    // The next HDTV mode on output modes 1 and 2, else the automatic standard.
    const auto nextHdtvMode = [&] {
        // With five modes, index 3 goes on to 4, and index 4 falls through to the automatic
        // standard with the index back at 0.
        if (static_cast<int>(index) < CountHdtvModes() - 1 && (outputMode == 1 || outputMode == 2)) {
            ++index;
            flags &= ~0x01u;
        } else {
            index = 0;
            flags = (flags & ~0x2Au) | 0x11;
        }
    };
    // The AutoFreq setting is tested before the card's flags because it overrides them in
    // ApplyXcardSettings. It is changed both in the record, which the calls below read, and in the
    // user's stored settings.
    if (settings.autoFreq) {
        settings.autoFreq = 0;
        Settings::SetUserDword(L"AutoFreq", 0);
        flags = (flags & ~0x3Au) | 0x01;
    } else if (flags & XcardOutputAutoFrequency) {
        settings.autoFreq = 1;
        Settings::SetUserDword(L"AutoFreq", 1);
        flags = (flags & ~0x38u) | 0x03;
    } else if (flags & XcardOutputPal) {
        // Flags of 0x03 become 0x09 here: 0x02 is flipped off, 0x20 is cleared, and 0x08 and 0x01
        // are set.
        flags = ((flags ^ 0x02u) & ~0x20u) | 0x09;
    } else if (flags & XcardOutputPal60) {
        if (outputMode == 1 || outputMode == 2)
            flags = ((flags ^ 0x08u) & ~0x03u) | 0x20;
        else
            flags = (flags & ~0x2Au) | 0x11;
        index = 0;
    } else if (flags & XcardOutputHdtv) {
        nextHdtvMode();
    } else {
        flags = (flags & ~0x20u) | 0x03;
    }
    // The card may refuse an HDTV mode: then the next one is tried, ending at the
    // automatic standard at the latest.
    for (;;) {
        SetXcardOutputFlags(flags);
        SetXcardHdtvMode(index);
        DWORD readFlags = 0;
        DWORD readIndex = 0;
        // Only an HDTV choice is checked by reading it back. A failed read also ends the loop,
        // since nothing could then show whether the card took the mode.
        if (!(flags & XcardOutputHdtv) || !GetXcardOutputFlags(&readFlags, &frequency) || !GetXcardHdtvMode(&readIndex)
            || (readFlags == flags && readIndex == index))
            break;
        nextHdtvMode();
    }
    ApplyXcardOutput();
    // The event is only queued here; the sending thread passes it to the frame after the command
    // has run.
    QueueEvent(PlayerEvent::kTvStandardChange);
}

// The tests go from the strongest state to the weakest: output mode 4, HDTV, the AutoFreq setting,
// the card's own automatic flag, then the fixed standards. If the card does not answer, no text is
// written.
void PlaybackEngine::OnGetOutputModeText(CommandFrame& frame)
{
    if (displayMethod_ != osmXcard) {
        WriteText(frame, L"Video");
        return;
    }
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    DWORD flags = 0;
    DWORD frequency = 0;
    DWORD index = 0;
    if (!GetXcardOutputFlags(&flags, &frequency) || !GetXcardHdtvMode(&index))
        return;
    std::wstring text;
    if (settings.xcardOutputMode == 4) {
        text = L"VGA";
    } else if (flags & XcardOutputHdtv) {
        XcardModeSize mode;
        ParseHdtvMode(ReadHdtvModeText(static_cast<int>(index)), &mode);
        text = L"HDTV(" + mode.name + L")";
    } else if (settings.autoFreq) {
        text = L"AutoFreq";
        // The two automatic states name 60 Hz differently, PAL60 here and NTSC below. Any other
        // frequency leaves the bare word.
        if (frequency == XcardFrequency60)
            text += L" (PAL60)";
        else if (frequency == XcardFrequency50)
            text += L" (PAL)";
    } else if (flags & XcardOutputAutoFrequency) {
        text = L"Auto";
        if (frequency == XcardFrequency60)
            text += L" (NTSC)";
        else if (frequency == XcardFrequency50)
            text += L" (PAL)";
    } else if (flags & XcardOutputPal) {
        text = L"PAL";
    } else if (flags & XcardOutputPal60) {
        text = L"PAL60";
    } else {
        text = L"NTSC";
    }
    WriteText(frame, text);
}

// Gives the TV frame, not the HDTV size: the width stays 720 and only the lines vary. A nonzero
// forPicture asks for the size of a still picture, which does not depend on the material's
// frequency.
void PlaybackEngine::GetTvFrameSize(int forPicture, long* width, long* height)
{
    *width = kTvWidth;
    *height = kNtscLines;
    DWORD flags = 0;
    DWORD frequency = 0;
    if (displayMethod_ != osmXcard || !GetXcardOutputFlags(&flags, &frequency)
        || !(flags & (XcardOutputTv | XcardOutputHdtv)))
        return;
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    if (settings.autoFreq) {
        // With AutoFreq a picture gets 576 lines even at 60 Hz, while the frame itself gets 480.
        if (frequency == XcardFrequency50 || forPicture)
            *height = kPalLines;
    } else if (flags & XcardOutputAutoFrequency) {
        // Under the card's automatic flag the xcardDefToPAL setting decides for a picture, and the
        // frequency decides for the rest.
        if (forPicture ? settings.xcardDefToPAL != 0 : frequency == XcardFrequency50)
            *height = kPalLines;
    } else if (!(flags & XcardOutputHdtv) && (flags & XcardOutputPal)) {
        *height = kPalLines;
    }
}

void PlaybackEngine::OnGetTvFrameSize(CommandFrame& frame)
{
    long width = 0;
    long height = 0;
    GetTvFrameSize(0, &width, &height);
    // Both fields of the command carry addresses here, inValue included, and either may be null.
    if (auto* out = reinterpret_cast<int*>(frame.inPointer))
        *out = static_cast<int>(width);
    if (auto* out = reinterpret_cast<int*>(frame.inValue))
        *out = static_cast<int>(height);
}

void PlaybackEngine::OnXcardReseek(CommandFrame& frame)
{
    if (displayMethod_ != osmXcard)
        return;
    // Here inPointer holds the audio mode itself, not an address.
    SetXcardAudioMode(static_cast<DWORD>(frame.inPointer));
    if (!QuickTimePlays() && activeGraph_)
        activeGraph_->SeekToCurrentPosition();
}

// Brings the TV picture back. A graph without a picture source is reopened only when playback is
// stopped or the caller asks for it; a picture graph that is kept just gets its picture pushed
// again.
void PlaybackEngine::ResumeXcard(int pictureFlag, int reopen)
{
    if (displayMethod_ != osmXcard)
        return;
    // A graph that shows a picture is built again (at the TV's present picture size).
    if (pictureFlag && primaryGraph_->PictureSourceFilter()) {
        primaryGraph_->Close();
        // Without this the graph just closed would stay closed whenever playback is not stopped.
        reopen = 1;
    }
    if (!primaryGraph_->PictureSourceFilter()) {
        if (stopped_ || reopen)
            primaryGraph_->Reopen();
        return;
    }
    PushXcardPicture();
}

void PlaybackEngine::PushXcardPicture()
{
    if (frame_ == nullptr)
        return;
    // The painter lives only for this call and refers to the frame, hence the null test above.
    XcardFramePainter painter(*frame_);
    primaryGraph_->UpdatePicture(painter);
}

// Makes sure a decoder exists, creating one in the primary graph only when none is found.
// StartXcardOutput and EndXcardOutput follow it with ReleaseXcardDecoder once they have finished
// with the card.
bool PlaybackEngine::HoldXcardDecoder()
{
    return XcardDecoderObject() || SUCCEEDED(primaryGraph_->CreateXcardDecoderObject());
}

// Runs on the engine thread before it reports ready, so no command can come in between.
void PlaybackEngine::StartXcardOutput()
{
    if (displayMethod_ != osmXcard)
        return;
    if (HoldXcardDecoder()) {
        ApplyXcardPicture();
        // The progressive mode is written before the settings are applied, because off the TV
        // outputs ApplyXcardSettings takes its size from the current progressive mode.
        WriteXcardProgressiveMode(Settings::MainProcessRecord().xcardVGAMode);
        ApplyXcardSettings();
    }
    primaryGraph_->ReleaseXcardDecoder();
    ApplyXcardAudioMode();
    if (!QuickTimePlays() && activeGraph_)
        activeGraph_->SeekToCurrentPosition();
}

// Runs after the final stop, so the decoder may have to be created just to write the closing
// state. It is released last, since the flag and audio calls each look it up again.
void PlaybackEngine::EndXcardOutput()
{
    if (displayMethod_ != osmXcard || !HoldXcardDecoder())
        return;
    DWORD flags = 0;
    DWORD frequency = 0;
    // Bit 0x80 is cleared and 0x41 is set, so 0xC2 becomes 0x43.
    if (GetXcardOutputFlags(&flags, &frequency))
        SetXcardOutputFlags((flags & ~0x80u) | 0x41);
    SetXcardAudioMode(0);
    if (!QuickTimePlays() && activeGraph_)
        activeGraph_->SeekToCurrentPosition();
    primaryGraph_->ReleaseXcardDecoder();
}
