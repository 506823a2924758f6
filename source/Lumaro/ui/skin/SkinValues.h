#pragma once
// The skin values every control's site and every layout group reads: the records that
// the host's attribute tables fill (HostPropertyTables.h).
#include "idl/SkinAttributes.h"

inline constexpr LONG kEffectKindCount = 13;
// The effect kinds other code names by their use (ControlEffectValues lists all thirteen).
inline constexpr LONG kYieldOnEffectKind = 2;
inline constexpr LONG kYieldOffEffectKind = 3;
inline constexpr LONG kOverlayEffectKind = 12;
inline constexpr LONG kControlSoundCount = 6;

// "id", "pos", "size", "resize", "visible", "disabled".
struct ControlBaseValues {
    ControlBaseValues() = default;
    ControlBaseValues(const ControlBaseValues&) = delete;
    ControlBaseValues& operator=(const ControlBaseValues&) = delete;
    ~ControlBaseValues();

    wchar_t* id = nullptr;
    LONG position[2] = {};
    LONG size[2] = {};
    LONG resize = 0;
    BYTE visible = 1;
    BYTE disabled = 0;
};

// The thirteen effects by kind (0 "visibility-on-effect", 1 "visibility-off-effect", 2 and
// 3 yield on and off, 4 to 9 the page transitions, 10 disable, 11 enable, 12 overlay), the
// six sounds (focus, select, visibility on, visibility off, page in, page out) and the
// tooltip. The attribute records keep the skin's order, so the first record fills kind 1.
struct ControlEffectValues {
    ControlEffectValues() = default;
    ControlEffectValues(const ControlEffectValues&) = delete;
    ControlEffectValues& operator=(const ControlEffectValues&) = delete;
    ~ControlEffectValues();

    EffectReference effects[kEffectKindCount] = {};
    NamedHandle sounds[kControlSoundCount] = {};
    wchar_t* tooltip = nullptr;
};

struct LayoutGroupValues {
    LayoutGroupValues() = default;
    LayoutGroupValues(const LayoutGroupValues&) = delete;
    LayoutGroupValues& operator=(const LayoutGroupValues&) = delete;
    ~LayoutGroupValues();

    BYTE vertical = 0;
    wchar_t* id = nullptr;
    NamedHandle image = {};
    BYTE collapsed = 0;
    LONG collapseEffectTime = 0;
    BYTE clip = 0;
    wchar_t* referencePositionId = nullptr;
    LONG referencePosition = 0;
    wchar_t* referenceWidthId = nullptr;
    wchar_t* referenceHeightId = nullptr;
    LONG minimumSize[2] = {};
    float controlPoint1 = 0;
    float controlPoint2 = 0;
};
