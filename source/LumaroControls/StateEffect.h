#pragma once
// Which state effect plays for a focused row or cell, a scroll bar or a pane button of
// the list-like controls.
enum class StateEffect { None = 0, FocusIn = 1, FocusOut = 2, Pressed = 3 };
