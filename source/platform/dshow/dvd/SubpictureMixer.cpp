/*
 * Blends the current subpicture into RGB32 pictures on their way from the video input to the
 * output. The subpicture input fixes the picture size that the other two pins check against, and
 * its records update the palette, highlight and decoded unit that Draw reads. Each video picture
 * is kept undrawn in lastPicture_ and a drawn copy is delivered, so a highlight record can start
 * again from the undrawn one. mixLock_ guards this shared state between the threads of the two
 * inputs, while filterLock_ is the lock handed to the filter and its pins.
 */
#include "platform/dshow/dvd/SubpictureMixer.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/InstalledFilters.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/dvd/DvdMediaTypes.h"
#include "platform/dshow/installed/ClassRegistration.h"
#include "platform/dshow/installed/Rgb32Picture.h"

#include <algorithm>
#include <cstring>

namespace dvd {

namespace {

// REFERENCE_TIME counts 100 ns units.
constexpr REFERENCE_TIME kUnitsPerMs = 10000;
constexpr REFERENCE_TIME kNoTime = INT64_MIN;

// Adding 127 rounds to the nearest value: 255 over 0 at opacity 136 gives 136. Opacity 255 gives
// exactly the upper colour and 0 the lower one.
std::uint8_t Mix(std::uint8_t under, std::uint8_t over, std::uint8_t opacity)
{
    return static_cast<std::uint8_t>((under * (255 - opacity) + over * opacity + 127) / 255);
}

} // namespace

MixerVideoInput::MixerVideoInput(SubpictureMixer& mixer, CriticalSection& lock)
        : CBaseInputPin(mixer, lock, L"Video"),
          mixer_(mixer)
{}

// Refused until the subpicture input has set a size. Comparing biHeight with the positive height
// also refuses top-down pictures, whose height is negative; Draw counts its lines from the bottom.
HRESULT MixerVideoInput::CheckMediaType(const CMediaType* type)
{
    const BITMAPINFOHEADER* header = type ? Rgb32HeaderOf(*type) : nullptr;
    int width = 0;
    int height = 0;
    if (!header || !mixer_.PictureSize(&width, &height))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return header->biWidth == width && header->biHeight == height ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MixerVideoInput::Receive(IMediaSample* sample)
{
    // Anything but S_OK, such as the S_FALSE of a flushing pin, goes back to the caller and the
    // sample is left alone.
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return mixer_.TakeVideo(sample);
}

HRESULT MixerVideoInput::EndOfStream()
{
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return mixer_.output_->IsConnected() ? mixer_.output_->DeliverEndOfStream() : S_OK;
}

HRESULT MixerVideoInput::BeginFlush()
{
    CBaseInputPin::BeginFlush();
    // Downstream first: a redraw for a new highlight delivers under the mixer's lock,
    // and a paused renderer holds it until the flush reaches it.
    const HRESULT hr = mixer_.output_->IsConnected() ? mixer_.output_->DeliverBeginFlush() : S_OK;
    // Takes mixLock_, which a redraw may hold while it is blocked in delivery; called before the
    // downstream flush, it could wait for ever.
    mixer_.ForgetPicture();
    return hr;
}

HRESULT MixerVideoInput::EndFlush()
{
    // Cleared before the pin takes samples again, or TakeVideo would drop the first picture after
    // the flush.
    mixer_.EndForgetting();
    if (mixer_.output_->IsConnected())
        mixer_.output_->DeliverEndFlush();
    return CBaseInputPin::EndFlush();
}

HRESULT MixerVideoInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return mixer_.output_->IsConnected() ? mixer_.output_->DeliverNewSegment(start, stop, rate) : S_OK;
}

MixerSubpictureInput::MixerSubpictureInput(SubpictureMixer& mixer, CriticalSection& lock)
        : CBaseInputPin(mixer, lock, L"SubPicture"),
          mixer_(mixer)
{}

HRESULT MixerSubpictureInput::CheckMediaType(const CMediaType* type)
{
    int width = 0;
    int height = 0;
    return type && SubpicturePictureSize(*type, &width, &height) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MixerSubpictureInput::SetMediaType(const CMediaType* type)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    // The video thread reads the size under the same lock. From here on the video input and the
    // output can agree on a type.
    CriticalSectionLock lock(mixer_.mixLock_);
    SubpicturePictureSize(*type, &mixer_.width_, &mixer_.height_);
    return S_OK;
}

HRESULT MixerSubpictureInput::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return mixer_.TakeRecord(sample);
}

HRESULT MixerSubpictureInput::BeginFlush()
{
    // Only the decoded unit goes; the palette and the highlight outlast the flush.
    mixer_.ClearSubpicture();
    return CBaseInputPin::BeginFlush();
}

MixerOutput::MixerOutput(SubpictureMixer& mixer, CriticalSection& lock)
        : CBaseOutputPin(mixer, lock, L"Output"),
          mixer_(mixer)
{}

HRESULT MixerOutput::CheckMediaType(const CMediaType* type)
{
    const BITMAPINFOHEADER* header = type ? Rgb32HeaderOf(*type) : nullptr;
    int width = 0;
    int height = 0;
    if (!header || !mixer_.PictureSize(&width, &height))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return header->biWidth == width && header->biHeight == height ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MixerOutput::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    // One type is offered, at position 0, and none before the size is known.
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (mixer_.video_->IsConnected()) {
        *type = mixer_.video_->CurrentMediaType();
        return S_OK;
    }
    int width = 0;
    int height = 0;
    if (!mixer_.PictureSize(&width, &height))
        return VFW_S_NO_MORE_ITEMS;
    return MakeRgb32SourceType(width, height, type) ? S_OK : E_OUTOFMEMORY;
}

HRESULT MixerOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    int width = 0;
    int height = 0;
    if (!mixer_.PictureSize(&width, &height))
        return E_UNEXPECTED;
    // Asks for at least three buffers, each with room for a whole picture: 720 x 576 takes 1658880
    // bytes. Larger wishes already in the request are kept.
    return RequestFixedBuffers(allocator, request, std::max<LONG>(request->cBuffers, 3),
                               std::max<LONG>(request->cbBuffer, width * height * 4));
}

SubpictureMixer::SubpictureMixer() : CBaseFilter(Clsid, filterLock_)
{
    video_ = std::make_unique<MixerVideoInput>(*this, filterLock_);
    subpicture_ = std::make_unique<MixerSubpictureInput>(*this, filterLock_);
    output_ = std::make_unique<MixerOutput>(*this, filterLock_);
}

SubpictureMixer::~SubpictureMixer() = default;

CBasePin* SubpictureMixer::GetPin(int index)
{
    switch (index) {
    case 0:
        return video_.get();
    case 1:
        return subpicture_.get();
    case 2:
        return output_.get();
    default:
        return nullptr;
    }
}

bool SubpictureMixer::PictureSize(int* width, int* height) const
{
    // The method is const but locking is not, hence the cast. The sizes are written even when the
    // result is false.
    CriticalSectionLock lock(const_cast<CriticalSection&>(mixLock_));
    *width = width_;
    *height = height_;
    return width_ > 0 && height_ > 0;
}

void SubpictureMixer::ForgetPicture()
{
    // The flag also stops a picture that passed the pin's own check just before the flush and
    // reaches TakeVideo after the clearing.
    CriticalSectionLock lock(mixLock_);
    lastPicture_.clear();
    videoFlushing_ = true;
}

void SubpictureMixer::EndForgetting()
{
    CriticalSectionLock lock(mixLock_);
    videoFlushing_ = false;
}

void SubpictureMixer::ClearSubpicture()
{
    CriticalSectionLock lock(mixLock_);
    shown_.reset();
}

HRESULT SubpictureMixer::TakeVideo(IMediaSample* sample)
{
    BYTE* pixels = nullptr;
    HRESULT hr = sample->GetPointer(&pixels);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    std::vector<std::uint8_t> picture;
    {
        CriticalSectionLock lock(mixLock_);
        // A sample shorter than a whole picture is skipped, since the copy below reads this many
        // bytes.
        const size_t bytes = static_cast<size_t>(width_) * height_ * 4;
        // A picture that got in before the flush began is not kept for redrawing.
        if (videoFlushing_)
            return S_FALSE;
        if (bytes == 0 || static_cast<size_t>(sample->GetActualDataLength()) < bytes)
            return S_OK;
        // Kept before drawing: with the subpicture already blended in, a redraw would put the new
        // highlight on top of the old one.
        lastPicture_.assign(pixels, pixels + bytes);
        picture = lastPicture_;
        Draw(picture.data(), start, timed);
    }
    // Delivered after mixLock_ is released, so that records can still be taken while a renderer
    // holds on to the picture.
    return DeliverPicture(picture, timed ? &start : nullptr, timed ? &stop : nullptr);
}

HRESULT SubpictureMixer::TakeRecord(IMediaSample* sample)
{
    BYTE* bytes = nullptr;
    if (FAILED(sample->GetPointer(&bytes)) || sample->GetActualDataLength() < 1)
        return S_OK;
    const std::span<const std::uint8_t> record(bytes, static_cast<size_t>(sample->GetActualDataLength()));
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    CriticalSectionLock lock(mixLock_);
    switch (static_cast<SubpictureRecord>(record[0])) {
    case SubpictureRecord::kPalette:
        // A new palette changes highlight colours from the next drawing on, while the unit already
        // decoded keeps its own. The next unit makes the decoder reopen with it.
        ReadPaletteRecord(record, &palette_);
        return S_OK;
    case SubpictureRecord::kHighlight: {
        ButtonHighlight highlight;
        if (!ReadHighlightRecord(record, &highlight))
            return S_OK;
        highlight_ = highlight;
        // Sent at once, still under mixLock_, because on a still menu no further video picture may
        // come to show the change.
        return Redraw();
    }
    case SubpictureRecord::kUnit: {
        // A unit record needs its kind, its flags and at least one byte of unit; without a size
        // the decoder cannot be opened.
        if (record.size() < 3 || width_ <= 0)
            return S_OK;
        Shown shown;
        if (decoder_.Decode(record.subspan(2), palette_, width_, height_, &shown.picture) != S_OK) {
            // A unit that shows nothing or cannot be decoded takes the previous subpicture off the
            // screen.
            shown_.reset();
            return S_OK;
        }
        shown.visible = (record[1] & kUnitShown) != 0 || shown.picture.forced;
        // The delays are counted from the sample's time: 500 ms adds 5000000 units. Without a
        // sample time neither limit applies.
        shown.start = timed ? start + shown.picture.startMs * kUnitsPerMs : kNoTime;
        shown.stop = timed && shown.picture.endMs ? start + shown.picture.endMs * kUnitsPerMs : kNoTime;
        shown_ = std::move(shown);
        return S_OK;
    }
    }
    return S_OK;
}

HRESULT SubpictureMixer::Redraw()
{
    if (lastPicture_.empty() || !output_->IsConnected())
        return S_OK;
    // A copy again, so that lastPicture_ stays undrawn for the next change.
    std::vector<std::uint8_t> picture = lastPicture_;
    // Drawn as untimed, so the subpicture's start and stop are not looked at, and sent without
    // times, so it is not scheduled against the clock.
    Draw(picture.data(), 0, false);
    return DeliverPicture(picture, nullptr, nullptr);
}

HRESULT SubpictureMixer::DeliverPicture(const std::vector<std::uint8_t>& picture, const REFERENCE_TIME* start,
                                        const REFERENCE_TIME* stop)
{
    if (!output_->IsConnected())
        return S_OK;
    ComPtr<IMediaSample> sample;
    // Can block until the renderer gives a buffer back, and fails once the allocator is
    // decommitted.
    HRESULT hr = output_->GetDeliveryBuffer(sample.GetAddressOf(), nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* target = nullptr;
    hr = sample->GetPointer(&target);
    if (FAILED(hr))
        return hr;
    // The allocator is settled with the downstream pin, so the real buffer size is checked before
    // the copy.
    if (static_cast<size_t>(sample->GetSize()) < picture.size())
        return E_FAIL;
    std::memcpy(target, picture.data(), picture.size());
    sample->SetActualDataLength(static_cast<LONG>(picture.size()));
    // Null pointers clear the times a reused sample may still carry. The casts only suit the
    // interface, which reads the values.
    sample->SetTime(const_cast<REFERENCE_TIME*>(start), const_cast<REFERENCE_TIME*>(stop));
    // Each RGB picture is complete in itself, so a decoder or renderer can start at any of them.
    sample->SetSyncPoint(TRUE);
    return output_->Deliver(sample.Get());
}

// Call with mixLock_ held and with pixels holding width_ x height_ x 4 bytes.
void SubpictureMixer::Draw(std::uint8_t* pixels, REFERENCE_TIME time, bool timed) const
{
    if (!shown_ || !shown_->visible)
        return;
    // The start belongs to the span and the stop does not; kNoTime leaves that side open.
    if (timed
        && ((shown_->start != kNoTime && time < shown_->start) || (shown_->stop != kNoTime && time >= shown_->stop)))
        return;
    const SubpicturePicture& picture = shown_->picture;
    const bool highlighted = highlight_.button != 0;
    for (int row = 0; row < picture.height; ++row) {
        // Subpicture lines count from the top. Parts outside the picture are skipped, since the
        // unit's position and size come from the disc.
        const int y = picture.y + row;
        if (y < 0 || y >= height_)
            continue;
        // The output is bottom-up.
        std::uint8_t* line = pixels + static_cast<size_t>(height_ - 1 - y) * width_ * 4;
        for (int column = 0; column < picture.width; ++column) {
            const int x = picture.x + column;
            if (x < 0 || x >= width_)
                continue;
            // The decoder's mask keeps this between 0 and 3, so it can index both tables.
            const std::uint8_t value = picture.values[static_cast<size_t>(row) * picture.width + column];
            std::uint32_t colour = picture.colours[value];
            std::uint8_t opacity = picture.opacity[value];
            if (highlighted && x >= highlight_.left && x <= highlight_.right && y >= highlight_.top
                && y <= highlight_.bottom) {
                // With colours 0x3210FFF0, pixel value 1 takes palette entry 1 at contrast 15,
                // which is opacity 255; value 0 takes entry 0 at contrast 0 and stays invisible.
                // This is how pixels that the unit itself hides come to show in a button.
                colour = RgbOfYCrCb(palette_[(highlight_.colours >> (16 + value * 4)) & 0x0F]);
                opacity = static_cast<std::uint8_t>(((highlight_.colours >> (value * 4)) & 0x0F) * 17);
            }
            if (opacity == 0)
                continue;
            std::uint8_t* pixel = line + static_cast<size_t>(x) * 4;
            // RGB32 lies in memory as blue, green, red; the fourth byte is left as it was.
            pixel[0] = Mix(pixel[0], static_cast<std::uint8_t>(colour), opacity);
            pixel[1] = Mix(pixel[1], static_cast<std::uint8_t>(colour >> 8), opacity);
            pixel[2] = Mix(pixel[2], static_cast<std::uint8_t>(colour >> 16), opacity);
        }
    }
}

HRESULT RegisterSubpictureMixer()
{
    // The class comes first: a filter listed without its factory could be found but not created.
    const HRESULT hr = RegisterClassFactory<SubpictureMixer>();
    if (FAILED(hr))
        return hr;
    // The video input is not listed, so a search by media type finds the mixer for subpicture
    // records and not for plain RGB32 video.
    RegisterInstalledFilter({SubpictureMixer::Clsid,
                             L"DVD Subpicture Mixer",
                             MERIT_NORMAL,
                             CLSID_LegacyAmFilterCategory,
                             {{0, 1, {{MEDIATYPE_Video, MEDIASUBTYPE_DvdSubpictureRecords}}},
                              {REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Video, MEDIASUBTYPE_RGB32}}}},
                             {},
                             {}});
    return S_OK;
}

} // namespace dvd
