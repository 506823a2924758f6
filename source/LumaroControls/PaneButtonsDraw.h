#pragma once
// The enabled buttons of an open pane in their looks, shared by the list-like controls:
// the focused button pressed or focused while the pane has the focus, the others normal;
// with effects, the focused button blends from the look its running effect leaves and
// the button left blends from the focused look while its focus-out effect runs.
#include "LumaroControls/ListChildren.h"
#include "LumaroControls/ListPainter.h"
#include "LumaroControls/StateEffect.h"

#include <vector>

struct PaneButtonLooks {
    const SkinHandle* nosel = nullptr;
    const SkinHandle* focus = nullptr;
    const SkinHandle* pressed = nullptr;
    const SkinMargin* iconMargin = nullptr;
};

struct PaneButtonFocus {
    LONG focused = -1;
    // The pane has the focus of an active control.
    bool paneFocused = false;
    bool pressed = false;
    bool effectsEnabled = false;
    // The kind of the focused button's effect while it runs, else None.
    StateEffect running = StateEffect::None;
    LONG previous = -1;
    bool focusOutRunning = false;
};

struct PaneButtonStacks {
    IEffectStack* pane = nullptr;
    IEffectStack* focused = nullptr;
    IEffectStack* previous = nullptr;
};

// Draws each enabled button's background and icon in its rectangle (rects by button).
void DrawPaneButtons(ListPainter& painter, const std::vector<PaneButton>& buttons,
                     const std::vector<ControlRect>& rects, const PaneButtonLooks& looks, const PaneButtonFocus& focus,
                     const PaneButtonStacks& stacks);
