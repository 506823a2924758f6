/*
 * Merges two palettised planes into one 8-bit picture in a buffer the board allocates, and submits
 * that buffer to the board. SetFrameSize must succeed first; until then Update and Blank return
 * S_FALSE. An upload may still be running when Upload returns, so the code waits on uploadDone_
 * before it rewrites the buffer. Fades change only the palette part and send the whole buffer
 * again for each step.
 */
#include "Lumaro/display/XcardOsd.h"

#include "Lumaro/settings/MainSettings.h"
#include "platform/com/ClassFactory.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Wait.h"

#include <cstring>

namespace {
// The buffer holds this header, then 256 palette entries of 4 bytes, then one byte per pixel.
constexpr size_t HeaderLength = 8;
constexpr size_t PaletteLength = 1024;
constexpr BYTE BufferTag = 0x3E;
constexpr int FadeSteps = 5;
}

XcardOsd::XcardOsd() = default;

XcardOsd::~XcardOsd()
{
    Close();
}

HRESULT XcardOsd::OpenBoard()
{
    HRESULT hr = CoCreateInstance(CLSID_XcardDevice, nullptr, CLSCTX_INPROC_SERVER, IXcardDevice::Iid,
                                  reinterpret_cast<void**>(&device_));
    if (SUCCEEDED(hr))
        hr = device_->FindPin(0, -2, XcardOsdPinName, XcardOsdPinCategory, &pin_);
    if (SUCCEEDED(hr))
        hr = pin_->QueryInterface(IXcardBuffer::Iid, reinterpret_cast<void**>(&boardBuffer_));
    if (SUCCEEDED(hr))
        hr = pin_->QueryInterface(IXcardProperties::Iid, reinterpret_cast<void**>(&properties_));
    if (SUCCEEDED(hr))
        hr = pin_->Start();
    if (SUCCEEDED(hr))
        hr = boardBuffer_->AllocateBuffer(bufferLength_, &buffer_, &reportedSize_);
    // A larger buffer will do, a smaller one will not: header, palette and pixels together fill
    // bufferLength_ bytes.
    if (SUCCEEDED(hr) && (!buffer_ || reportedSize_ < bufferLength_))
        hr = E_FAIL;
    // A failure at any step drops everything obtained so far, so buffer_ is null again and
    // SetFrameSize can be retried.
    if (FAILED(hr)) {
        buffer_ = nullptr;
        properties_ = nullptr;
        boardBuffer_ = nullptr;
        pin_ = nullptr;
        device_ = nullptr;
    }
    return hr;
}

HRESULT XcardOsd::SetFrameSize(int width, int height)
{
    CriticalSectionLock hold(lock_);
    if (buffer_)
        return E_FAIL;
    // The header stores width and height in 16 bits each, hence the upper limit.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return E_INVALIDARG;
    // Manual-reset and created signalled, so the first wait, before any upload, returns at once.
    if (!uploadDone_)
        uploadDone_.Reset(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    if (!uploadDone_)
        return E_OUTOFMEMORY;
    width_ = width;
    height_ = height;
    bufferLength_ = ULONG(HeaderLength + PaletteLength + size_t(width) * size_t(height));
    const HRESULT hr = OpenBoard();
    if (FAILED(hr))
        return hr;
    WriteHeader();
    planeA_.Allocate(width, height);
    planeB_.Allocate(width, height);
    work_.Allocate(width, height);
    return S_OK;
}

void XcardOsd::WriteHeader()
{
    buffer_[0] = BufferTag;
    // Numbers go in high byte first. A 720 x 480 picture has 8 + 1024 + 345600 = 346632 bytes,
    // written as 05 4A 08, with the width as 02 D0 and the height as 01 E0.
    buffer_[1] = BYTE(bufferLength_ >> 16);
    buffer_[2] = BYTE(bufferLength_ >> 8);
    buffer_[3] = BYTE(bufferLength_);
    buffer_[4] = BYTE(width_ >> 8);
    buffer_[5] = BYTE(width_);
    buffer_[6] = BYTE(height_ >> 8);
    buffer_[7] = BYTE(height_);
    std::memset(buffer_ + HeaderLength, 0x80, PaletteLength);
    std::memset(buffer_ + HeaderLength + PaletteLength, 0xFF, size_t(width_) * size_t(height_));
}

void XcardOsd::CombinePlanes()
{
    BYTE* pixels = buffer_ + HeaderLength + PaletteLength;
    const std::vector<BYTE>& a = planeA_.Indices();
    const std::vector<BYTE>& b = planeB_.Indices();
    const std::vector<BYTE>& c = planeB_.SecondIndices();
    // A non-zero index of plane B wins, then a non-zero one of plane A, and plane B's second index
    // fills the rest. Plane B's entries follow the interface's 180: b = 5 gives 185; b = 0 and a =
    // 40 give 40; both 0 and c = 3 give 183.
    for (size_t i = 0; i < a.size(); ++i)
        pixels[i] = b[i] != 0 ? BYTE(InterfaceEntries + b[i]) : a[i] != 0 ? a[i] : BYTE(InterfaceEntries + c[i]);
}

void XcardOsd::CopyPalettes()
{
    std::memcpy(buffer_ + HeaderLength, planeA_.OsdPalette(), InterfaceEntries * sizeof(OsdEntry));
    std::memcpy(buffer_ + HeaderLength + InterfaceEntries * sizeof(OsdEntry), planeB_.OsdPalette(),
                VideoEntries * sizeof(OsdEntry));
    // After a fade to grey each fresh palette copy needs its interface chroma set to the neutral
    // 128 again, or the next refresh would bring the colours back.
    if (grey_) {
        for (int entry = 0; entry < InterfaceEntries; ++entry) {
            buffer_[HeaderLength + 4 * size_t(entry) + 2] = 128;
            buffer_[HeaderLength + 4 * size_t(entry) + 3] = 128;
        }
    }
}

HRESULT XcardOsd::UploadScaled(bool alpha, int step)
{
    // Each step is computed from the plane's palette and not from the buffer, so rounding does not
    // build up from step to step.
    const OsdEntry* palette = planeA_.OsdPalette();
    for (int entry = 0; entry < InterfaceEntries; ++entry) {
        BYTE* target = buffer_ + HeaderLength + 4 * size_t(entry);
        if (alpha) {
            // An alpha of 200 becomes 0, 50, 100, 150 and 200 for steps 0 to 4.
            target[0] = BYTE(step * palette[entry].alpha / 4);
        } else {
            // Chroma is scaled by its distance from 128, the colourless value: 228 at step 2
            // becomes 128 + 2 * 100 / 4 = 178.
            target[2] = BYTE(128 + step * (palette[entry].cb - 128) / 4);
            target[3] = BYTE(128 + step * (palette[entry].cr - 128) / 4);
        }
    }
    return Upload();
}

HRESULT XcardOsd::Fade(bool alpha, bool rising)
{
    HRESULT hr = S_OK;
    for (int i = 0; i < FadeSteps && SUCCEEDED(hr); ++i) {
        hr = UploadScaled(alpha, rising ? i : FadeSteps - 1 - i);
        // The next step rewrites the palette in the same buffer, so this upload is waited for
        // first. There is no pause after the last step, which leaves four pauses, 200 ms in all.
        WaitForUpload();
        if (i + 1 < FadeSteps)
            Sleep(FadeStepMilliseconds);
    }
    return hr;
}

HRESULT XcardOsd::Upload()
{
    const RECT destination = {0, 0, destinationWidth_, destinationHeight_};
    properties_->Set(XcardPropertyDestination, &destination, sizeof destination);
    const ULONG on = 1;
    properties_->Set(XcardPropertyOsdOn, &on, sizeof on);
    // The reset has to come before Submit; afterwards it could wipe out a quick completion, and
    // the next wait would run to its timeout.
    ResetEvent(uploadDone_.Get());
    BYTE request[XcardRequestLength] = {};
    const std::uint32_t words[3] = {XcardRequestLength, 1, 48};
    std::memcpy(request, words, sizeof words);
    std::memcpy(request + 40, &bufferLength_, sizeof bufferLength_);
    std::memcpy(request + 48, &buffer_, sizeof buffer_);
    completion_ = {uploadDone_.Get(), S_OK};
    const HRESULT hr = boardBuffer_->Submit(request, &completion_);
    // Only a pending request signals the event later. For any other result it is set here, so that
    // the next wait does not hang.
    if (hr != E_PENDING)
        SetEvent(uploadDone_.Get());
    return hr == E_PENDING ? S_OK : hr;
}

bool XcardOsd::WaitForUpload()
{
    return WaitForSingleObject(uploadDone_.Get(), UploadTimeout) == WAIT_OBJECT_0;
}

HRESULT XcardOsd::Update(int kind, const std::uint32_t* interfacePixels, const std::uint32_t* frameBuffer,
                         const std::uint32_t* videoPixels)
{
    CriticalSectionLock hold(lock_);
    if (!buffer_)
        return S_FALSE;
    if (kind == FadeOut || kind == FadeToColour) {
        // The picture shown so far fades; the new layers come with the next update.
        WaitForUpload();
        CombinePlanes();
        CopyPalettes();
        const HRESULT hr = kind == FadeOut ? Fade(true, false) : Fade(false, true);
        // Cleared only after the fade, because CopyPalettes above still had to start from the grey
        // picture.
        if (kind == FadeToColour)
            grey_ = false;
        return hr;
    }

    const bool antiflicker = Settings::MainProcessRecord().antiflickerOverride == 0;
    if (interfacePixels)
        planeA_.Quantise(interfacePixels, nullptr, antiflicker, work_);
    if (videoPixels)
        planeB_.Quantise(videoPixels, frameBuffer, antiflicker, work_);
    WaitForUpload();
    CombinePlanes();
    CopyPalettes();

    // The full palette copied above is not uploaded as it is: a fade in first sends alpha 0, and a
    // fade to grey first sends full colour.
    if (kind == FadeIn || kind == FadeToGrey) {
        const HRESULT hr = kind == FadeIn ? Fade(true, true) : Fade(false, false);
        if (kind == FadeToGrey)
            grey_ = true;
        return hr;
    }
    return Upload();
}

// Overwrites only the pixels in the buffer; the planes keep their indices, so the next Update
// brings the picture back.
HRESULT XcardOsd::Blank()
{
    CriticalSectionLock hold(lock_);
    if (!buffer_)
        return S_FALSE;
    WaitForUpload();
    std::memset(buffer_ + HeaderLength + PaletteLength, 1, size_t(width_) * size_t(height_));
    return Upload();
}

HRESULT XcardOsd::SetDestinationSize(int width, int height)
{
    CriticalSectionLock hold(lock_);
    // Kept even while no board is open, since every Upload sends the size again.
    destinationWidth_ = width;
    destinationHeight_ = height;
    if (!properties_)
        return S_FALSE;
    const RECT destination = {0, 0, width, height};
    return properties_->Set(XcardPropertyDestination, &destination, sizeof destination);
}

void XcardOsd::WaitIdle()
{
    if (uploadDone_)
        WaitForUpload();
}

void XcardOsd::Close()
{
    CriticalSectionLock hold(lock_);
    // A running upload still refers to the buffer and to completion_, so it is waited for before
    // the board's interfaces are released.
    if (uploadDone_)
        WaitForUpload();
    buffer_ = nullptr;
    bufferLength_ = 0;
    properties_ = nullptr;
    boardBuffer_ = nullptr;
    pin_ = nullptr;
    device_ = nullptr;
    planeA_.Allocate(0, 0);
    planeB_.Allocate(0, 0);
    work_ = XcardWork();
    uploadDone_.Reset();
}
