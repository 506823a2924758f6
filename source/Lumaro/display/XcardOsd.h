#pragma once
// The Xcard display method's output: the engine's interface layer and video-window
// layer (and the player's Xcard frame buffer) reduced to the board's 256-colour OSD
// picture (180 entries for the interface, 76 for the video planes), converted to
// YCbCr and handed to the board, with fades in five palette steps 50 ms apart.
#include "Lumaro/display/ColourPlane.h"
#include "platform/com/ComPtr.h"
#include "platform/devices/XcardBoard.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/kernel/Handle.h"

#include <cstdint>
#include <vector>

class XcardOsd {
public:
    // Present kinds: plain refresh, fade in, fade out, fade to grey, back to colour.
    enum Kind : int { Refresh = 1, FadeIn = 2, FadeOut = 3, FadeToGrey = 4, FadeToColour = 5 };
    static constexpr int InterfaceEntries = 180;
    static constexpr int VideoEntries = 76;
    static constexpr DWORD UploadTimeout = 10000;
    static constexpr DWORD FadeStepMilliseconds = 50;

    XcardOsd();
    ~XcardOsd();
    XcardOsd(const XcardOsd&) = delete;
    XcardOsd& operator=(const XcardOsd&) = delete;

    // Allocates the planes and opens the board, which allocates the OSD buffer;
    // E_FAIL when a buffer exists already.
    HRESULT SetFrameSize(int width, int height);
    // Quantises the layers given (rows bottom-up, 0xAARRGGBB; null keeps the last
    // indices) and uploads them as the kind says.
    HRESULT Update(int kind, const std::uint32_t* interfacePixels, const std::uint32_t* frameBuffer,
                   const std::uint32_t* videoPixels);
    // An opaque black OSD (every pixel index 1).
    HRESULT Blank();
    HRESULT SetDestinationSize(int width, int height);
    void WaitIdle();
    void Close();

    const ColourPlane& InterfacePlane() const { return planeA_; }
    const ColourPlane& VideoPlane() const { return planeB_; }
    ULONG BufferLength() const { return bufferLength_; }
    const BYTE* Buffer() const { return buffer_; }

private:
    HRESULT OpenBoard();
    void WriteHeader();
    void CombinePlanes();
    void CopyPalettes();
    // Uploads with the interface entries' alpha or chroma scaled to step / 4, then
    // restores them.
    HRESULT UploadScaled(bool alpha, int step);
    // The five steps of a fade, 0 to 4 when rising, else 4 to 0.
    HRESULT Fade(bool alpha, bool rising);
    HRESULT Upload();
    bool WaitForUpload();

    ColourPlane planeA_{InterfaceEntries, false};
    ColourPlane planeB_{VideoEntries, true};
    XcardWork work_;
    int width_ = 0;
    int height_ = 0;
    BYTE* buffer_ = nullptr;
    ULONG bufferLength_ = 0;
    ULONG reportedSize_ = 0;
    int destinationWidth_ = 720;
    int destinationHeight_ = 480;
    bool grey_ = false;
    CriticalSection lock_;
    UniqueHandle uploadDone_;
    XcardCompletion completion_;
    ComPtr<IXcardDevice> device_;
    ComPtr<IXcardPin> pin_;
    ComPtr<IXcardBuffer> boardBuffer_;
    ComPtr<IXcardProperties> properties_;
};
