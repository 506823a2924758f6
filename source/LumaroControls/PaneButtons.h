#pragma once
// What the list-like controls ask of their pane buttons: which are usable (enabled), the
// one with an id, the nearest enabled one in a direction, and enabling by a list of ids.
#include "LumaroControls/ListChildren.h"

#include <string_view>
#include <vector>

bool IsPaneButtonUsable(const std::vector<PaneButton>& buttons, LONG button);
bool HasEnabledPaneButton(const std::vector<PaneButton>& buttons);
// Whether each button is enabled, in order: what the pane's layout takes.
std::vector<bool> PaneButtonsEnabled(const std::vector<PaneButton>& buttons);
// The first button with the id, or -1.
LONG PaneButtonById(const std::vector<PaneButton>& buttons, std::wstring_view id);
// The first enabled button from "from" on in direction (+1 or -1), or -1.
LONG NearestEnabledPaneButton(const std::vector<PaneButton>& buttons, LONG from, int direction);
// An empty list disables every button; otherwise each comma-separated id (trimmed of
// blanks, tabs and line breaks) enables its buttons and the others keep their state.
void EnablePaneButtons(std::vector<PaneButton>& buttons, std::wstring_view ids);
