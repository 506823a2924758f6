#pragma once
// The named definitions of a theme that skins write: fonts, sounds and image definitions
// with their animation frames. Their skin values are loaded through the host's attribute
// tables (HostPropertyTables.h); the handles are filled when the theme is attached.
#include "idl/SkinAttributes.h"

#include <cstdint>
#include <memory>
#include <vector>

class OsdEngine;
struct FontHandle;
struct SoundResource;
struct ImageResource;

struct ThemeFont {
    ThemeFont() = default;
    ThemeFont(const ThemeFont&) = delete;
    ThemeFont& operator=(const ThemeFont&) = delete;
    ~ThemeFont();

    SkinFontStyle style;
    LONG align = 0;
    LONG verticalAlign = 0;
    wchar_t* name = nullptr;
    LONG trimming = 0;
    OsdEngine* engine = nullptr;
    FontHandle* font = nullptr;
    bool used = false;
};

struct ThemeSound {
    ThemeSound() = default;
    ThemeSound(const ThemeSound&) = delete;
    ThemeSound& operator=(const ThemeSound&) = delete;
    ~ThemeSound();

    wchar_t* name = nullptr;
    wchar_t* file = nullptr;
    BYTE highPriority = 0;
    OsdEngine* engine = nullptr;
    SoundResource* sound = nullptr;
    bool used = false;
};

// One picture of an animated image definition, sized as the definition's design size.
struct ImageFrame {
    ImageFrame() = default;
    ImageFrame(const ImageFrame&) = delete;
    ImageFrame& operator=(const ImageFrame&) = delete;
    ~ImageFrame();

    wchar_t* imagePath = nullptr;
    LONG width = 0;
    LONG height = 0;
    ImageResource* image = nullptr;
};

struct ImageDefinition {
    ImageDefinition() = default;
    ImageDefinition(const ImageDefinition&) = delete;
    ImageDefinition& operator=(const ImageDefinition&) = delete;
    ~ImageDefinition();

    // A new frame at the end of the animation, sized as the design size.
    ImageFrame* AddFrame();

    wchar_t* name = nullptr;
    BYTE loop = 0;
    LONG frameInterval = 1;
    LONG designSize[2] = {};
    std::int64_t animationStart = 0;
    BYTE tileVertical = 0;
    BYTE tileHorizontal = 0;
    wchar_t* imagePath = nullptr;
    // left, hcenter, right, top, vcenter, bottom.
    LONG placement[6] = {};
    ImageResource* image = nullptr;
    LONG drawMode = 0;
    std::vector<std::unique_ptr<ImageFrame>> frames;
    bool used = false;
    OsdEngine* engine = nullptr;
};
