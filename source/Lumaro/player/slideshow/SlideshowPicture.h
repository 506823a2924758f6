#pragma once
// One picture of the show's order, shared by the UI thread and the loader thread (hence
// the atomic count), and the two layers that draw the current and the fading picture.
#include "idl/SearchResultItem.h"
#include "idl/UsageObjects.h"
#include "platform/com/ComPtr.h"
#include "platform/d3d/Direct3DDevice9.h"
#include "platform/gfx/Bitmap.h"

#include <atomic>
#include <memory>
#include <string>

struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct SlideshowPicture {
    // Starts with one reference, drawn pan-zoom pattern 0..15.
    SlideshowPicture();
    ULONG AddRef() { return ++references; }
    ULONG Release()
    {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    ComPtr<ISearchResultItemData> mediaData;
    bool queued = false;
    std::atomic<bool> loaded{false};
    bool metadataReady = false;
    std::atomic<bool> hasBitmap{false};
    // Written by the loader under its lock; read for drawing once loaded is set.
    std::unique_ptr<Bitmap> bitmap;
    int pictureWidth = 0;
    int pictureHeight = 0;
    int requestKey = 0;
    // Degrees, a multiple of 90; the loader reads it while decoding.
    std::atomic<float> rotation{0.0f};
    PictureRect fitted;
    std::atomic<ULONG> references{1};
    int pattern = 0;
    std::wstring url;

    bool Ready() const { return loaded && metadataReady; }
};

struct SlideshowLayer {
    ComPtr<ISearchResultItem> item;
    int position = -1;
    bool removed = false;
    ComPtr<SlideshowPicture> picture;
    float currentAngle = 0.0f;
    float startAngle = 0.0f;
    bool shown = false;
    bool isNew = true;
    // The Direct3D texture made from the picture's bitmap and its real size, which the
    // device may have enlarged.
    ComPtr<IDirect3DTexture9> texture;
    UINT textureWidth = 0;
    UINT textureHeight = 0;
    int panZoomRemaining = 0;
    int panZoomDuration = 0;
    int rotationRemaining = 0;

    void ReleaseTexture()
    {
        texture.Reset();
        textureWidth = textureHeight = 0;
    }

    // Empties the layer; its timers keep their values.
    void Reset()
    {
        ReleaseTexture();
        item.Reset();
        picture.Reset();
        position = -1;
        shown = false;
        removed = false;
        isNew = true;
    }
};
