/*
 * Looks up pane buttons by id or by position and switches them on and off in the records passed
 * in. Buttons are named by index, with -1 for none found. EnablePaneButtons is the one function
 * that changes the records; the others read them.
 */
#include "LumaroControls/PaneButtons.h"

#include <algorithm>

namespace {

std::wstring_view TrimmedId(std::wstring_view text)
{
    constexpr std::wstring_view kBlanks = L" \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos)
        return {};
    // For a blank, two letters and a blank, first is 1 and the last letter is at 2, so the length
    // is 2. The view still points into the caller's text.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

} // namespace

bool IsPaneButtonUsable(const std::vector<PaneButton>& buttons, LONG button)
{
    return button >= 0 && button < static_cast<LONG>(buttons.size())
        && buttons[static_cast<std::size_t>(button)].enabled;
}

bool HasEnabledPaneButton(const std::vector<PaneButton>& buttons)
{
    return std::any_of(buttons.begin(), buttons.end(), [](const PaneButton& button) { return button.enabled; });
}

std::vector<bool> PaneButtonsEnabled(const std::vector<PaneButton>& buttons)
{
    std::vector<bool> enabled;
    for (const PaneButton& button : buttons)
        enabled.push_back(button.enabled != 0);
    return enabled;
}

LONG PaneButtonById(const std::vector<PaneButton>& buttons, std::wstring_view id)
{
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        if (id == buttons[index].id.Get())
            return static_cast<LONG>(index);
    }
    return -1;
}

// The search starts with from itself. direction is the step, 1 or -1, and must not be 0, or a
// disabled button would hold the loop forever.
LONG NearestEnabledPaneButton(const std::vector<PaneButton>& buttons, LONG from, int direction)
{
    for (LONG button = from; button >= 0 && button < static_cast<LONG>(buttons.size()); button += direction) {
        if (IsPaneButtonUsable(buttons, button))
            return button;
    }
    return -1;
}

// Empty ids disable all buttons; otherwise the named ones are enabled and the rest keep their
// state.
void EnablePaneButtons(std::vector<PaneButton>& buttons, std::wstring_view ids)
{
    if (ids.empty()) {
        for (PaneButton& button : buttons)
            button.enabled = 0;
        return;
    }
    std::size_t start = 0;
    // start may equal the size after a trailing comma; substr then gives an empty id, which
    // matches no button, and the next start ends the loop.
    while (start <= ids.size()) {
        std::size_t end = ids.find(L',', start);
        if (end == std::wstring_view::npos)
            end = ids.size();
        const std::wstring_view id = TrimmedId(ids.substr(start, end - start));
        for (PaneButton& button : buttons) {
            if (!id.empty() && id == button.id.Get())
                button.enabled = 1;
        }
        start = end + 1;
    }
}
