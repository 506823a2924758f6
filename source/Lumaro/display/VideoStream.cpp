/*
 * Keeps where one stream's picture stands and turns that into a textured quad for each drawn
 * frame. SetOutput stores the rectangle and starts a zoom when the factor changes; every NextQuad
 * call then moves the zoom on, so it runs by frames drawn and not by the clock.
 */
#include "Lumaro/display/VideoStream.h"

#include <cstdlib>

namespace {
// The zoom's easing curve a·o³ + b·o² + c·o over o from 0 to 1.
constexpr float EaseA = 0.25f;
// The three coefficients add up to 1, so the curve ends at 1; it starts steeply and flattens
// towards the end.
constexpr float EaseB = -1.35f;
constexpr float EaseC = 2.1f;
}

VideoStream* VideoStream::FromCheckedHandle(StreamHandle handle)
{
    auto* stream = reinterpret_cast<VideoStream*>(handle);
    if (!stream || stream->magic != Magic)
        return nullptr;
    return stream;
}

void VideoStream::SetVideoSize(LONG width, LONG height, float newAspect)
{
    CriticalSectionLock hold(lock);
    videoWidth = std::labs(width);
    videoHeight = std::labs(height);
    aspect = newAspect;
}

void VideoStream::SetOutput(LONG x, LONG y, LONG width, LONG height, float zoom)
{
    CriticalSectionLock hold(lock);
    outputX_ = x;
    outputY_ = y;
    outputWidth_ = width;
    outputHeight_ = height;
    // Repeating the same target does not restart a running zoom; a new target starts from the
    // factor last computed.
    if (zoom != zoomTarget_) {
        zoomStart_ = zoomCurrent_;
        zoomTarget_ = zoom;
        zoomTimeLeft_ = ZoomDuration;
    }
}

void VideoStream::GetVideoSize(LONG* width, LONG* height)
{
    CriticalSectionLock hold(lock);
    *width = videoWidth;
    *height = videoHeight;
}

StreamQuad VideoStream::NextQuad()
{
    CriticalSectionLock hold(lock);
    StreamQuad quad{};
    // The picture may fill only part of its texture: 720 pixels in a texture 1024 wide give 0.703.
    // A texture size of 0 gives 0 instead of a division by zero.
    const float right = textureWidth ? float(videoWidth) / float(textureWidth) : 0.0f;
    const float bottom = textureHeight ? float(videoHeight) / float(textureHeight) : 0.0f;
    const auto x = float(outputX_);
    const auto y = float(outputY_);
    const auto width = float(outputWidth_);
    const auto height = float(outputHeight_);
    quad.vertices[0] = {x, y, 1.0f, 0, 0.0f, 0.0f};
    quad.vertices[1] = {x + width, y, 1.0f, 0, right, 0.0f};
    quad.vertices[2] = {x, y + height, 1.0f, 0, 0.0f, bottom};
    quad.vertices[3] = {x + width, y + height, 1.0f, 0, right, bottom};
    quad.destination = {outputX_, outputY_, outputX_ + outputWidth_, outputY_ + outputHeight_};
    quad.source = {0, 0, videoWidth, videoHeight};

    quad.factor = 1.0f;
    if (zoomTimeLeft_ > 0) {
        zoomTimeLeft_ -= ZoomStep;
        if (zoomTimeLeft_ > 0) {
            // 0.002 is 1 / ZoomDuration, so the two must change together. The first frame leaves
            // 467 ms, which gives o = 0.066 and eased = 0.133.
            const float o = 1.0f - float(zoomTimeLeft_) * 0.002f;
            const float eased = EaseA * o * o * o + EaseB * o * o + EaseC * o;
            zoomCurrent_ = zoomStart_ + eased * (zoomTarget_ - zoomStart_);
            // The factor is relative to the target: that first frame of a zoom from 1 to 2 gives
            // 1.133 / 2 = 0.566. The sixteenth frame uses up the time and keeps the factor 1.
            quad.factor = zoomCurrent_ / zoomTarget_;
        }
    }
    return quad;
}

ComPtr<IDirect3DTexture9> VideoStream::CurrentTexture()
{
    CriticalSectionLock hold(lock);
    return texture;
}

void VideoStream::ReleaseTextures()
{
    CriticalSectionLock hold(lock);
    surfaces.clear();
    texture = nullptr;
    textureSurface = nullptr;
}
