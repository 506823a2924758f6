#pragma once
// One interned image of the engine: a picture file, a library resource reference
// ("lmrres:") or a web address, with the screen size it was made for. Its picture and
// its places in the image atlas (one for windowed, one for full-screen display) are
// filled when the image is loaded and packed.
#include "Lumaro/ui/drawing/ImageAtlas.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>

struct ImageResource {
    std::wstring name;
    LONG designWidth = 1600;
    LONG designHeight = 1200;
    // 1 until the picture is loaded.
    float aspectRatio = 1.0f;
    // 0 until the picture is loaded.
    std::int64_t version = 0;
    // Windowed, then full-screen display.
    ImageAtlasPlace places[2];
};

// The image table's key: the name (compared exactly: names are paths), then the design
// width and height.
struct ImageResourceOrder {
    bool operator()(const ImageResource& a, const ImageResource& b) const;
};
