// What the list's drawing pass reads: the drawn position, the pane's buttons and text box,
// the progress marker.
#include "LumaroControls/List.h"

#include "LumaroControls/PaneButtons.h"
#include "LumaroControls/items/MarginRect.h"

float List::DrawnPosition(bool effectsEnabled)
{
    // MoveFocus sets slide_ to -1 or 1 when a row step scrolls, so that step passes -0.5 or 0.5
    // here; the division has to be in float, since whole numbers would give 0.
    return DrawnScrollPosition(site_.Get(), values_.scrollEffect, scrollFrom_, static_cast<float>(TopRow()),
                               effectsEnabled, static_cast<float>(slide_) / 2.0f);
}

std::vector<ControlRect> List::PaneButtonRects()
{
    const ControlRect pane = Geometry().PaneRect(PaneRow(), TopRow(), values_.marginPane);
    // The result keeps one rectangle for each button record, so its index is the button number
    // that the pointer methods look up.
    return ::PaneButtonRects(InsideMargin(pane, values_.paneMarginButtonGroup), PaneButtonsEnabled(buttons_.Records()),
                             values_.paneButtonWidth, values_.paneButtonSpacing, values_.paneButtonAlign);
}

ControlRect List::PaneTextRect()
{
    const ControlRect pane = Geometry().PaneRect(PaneRow(), TopRow(), values_.marginPane);
    return PaneTextBox(pane, PaneButtonsEnabled(buttons_.Records()), values_.paneButtonWidth, values_.paneButtonSpacing,
                       values_.paneTextAdjust);
}

ControlRect List::ProgressMarkerRect()
{
    const ListGeometry geometry = Geometry();
    const float offset = values_.markerMoveEffect.IsRunning()
        ? values_.markerMoveEffect.ApplyScroll(markerFrom_, static_cast<float>(markerOffset_))
        : static_cast<float>(FocusRow() - TopRow());
    // Subtracting the offset from the drawn position puts the row that many rows below the first:
    // an offset of 2.5 with rows 40 high lands 100 pixels under the top margin.
    const ControlRect row = geometry.RowRect(TopRow(), TopRow() - offset);
    return InsideMargin(row, values_.marginProgressMarker);
}
