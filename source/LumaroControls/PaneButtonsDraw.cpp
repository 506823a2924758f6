/*
 * Paints a pane's enabled buttons in one pass, the background first and the icon over it. For each
 * button it picks the image and icon for the present state, then the image to blend from and the
 * stack that carries the blend. The caller supplies all the state, and nothing is kept between
 * calls.
 */
#include "LumaroControls/PaneButtonsDraw.h"

void DrawPaneButtons(ListPainter& painter, const std::vector<PaneButton>& buttons,
                     const std::vector<ControlRect>& rects, const PaneButtonLooks& looks, const PaneButtonFocus& focus,
                     const PaneButtonStacks& stacks)
{
    // Stops at the shorter list, so a button without a rectangle is not drawn; a disabled button
    // still uses up its index.
    for (LONG index = 0; index < static_cast<LONG>(buttons.size()) && index < static_cast<LONG>(rects.size());
         ++index) {
        const PaneButton& button = buttons[static_cast<std::size_t>(index)];
        if (!button.enabled)
            continue;
        const ControlRect& rect = rects[static_cast<std::size_t>(index)];
        const bool current = focus.paneFocused && index == focus.focused;
        const SkinHandle* image = current && focus.pressed ? looks.pressed : current ? looks.focus : looks.nosel;
        const SkinHandle* icon = current && focus.pressed ? &button.iconPressed
            : current                                     ? &button.iconFocus
                                                          : &button.iconNosel;
        const SkinHandle* from = image;
        IEffectStack* stack = stacks.pane;
        // Tested before previous, so a button that is both takes the focused stack.
        if (focus.effectsEnabled && index == focus.focused) {
            stack = stacks.focused;
            if (focus.running != StateEffect::None)
                from = focus.running == StateEffect::FocusIn ? looks.nosel
                    : focus.running == StateEffect::FocusOut ? looks.focus
                                                             : looks.pressed;
        } else if (focus.effectsEnabled && index == focus.previous) {
            stack = stacks.previous;
            if (focus.focusOutRunning)
                from = looks.focus;
        }
        painter.Image(*image, *from, rect, stack);
        // The icon has no image to blend from and stays on the pane's stack.
        painter.Icon(*icon, rect, *looks.iconMargin, stacks.pane);
    }
}
