#pragma once
// Which state effect plays for a focused row or cell, a scroll bar or a pane button of
// the list-like controls.
enum class StateEffect { None = 0, FocusIn = 1, FocusOut = 2, Pressed = 3 };

// The effect that plays for a state among a control's focus-in, focus-out and, where it
// has one, pressed effects; null for None and for a pressed state without an effect.
template <typename Effect>
Effect* StateEffectOf(StateEffect kind, Effect& focusIn, Effect& focusOut, Effect* pressed = nullptr)
{
    switch (kind) {
    case StateEffect::FocusIn:
        return &focusIn;
    case StateEffect::FocusOut:
        return &focusOut;
    case StateEffect::Pressed:
        return pressed;
    case StateEffect::None:
        break;
    }
    return nullptr;
}
