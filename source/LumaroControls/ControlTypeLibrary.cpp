/*
 * Builds the controls' type library description as constant data and hands out a reference to it.
 * Each row pairs the name a script sees with the enumerator's own value, so a changed value in the
 * enumeration carries over, while a new enumerator needs a row of its own.
 */
#include "LumaroControls/ControlTypeLibrary.h"

#include "idl/LumaroUIControls.h"

#include <iterator>

namespace {

// MoveDir, ListStringFormat, ListItemInfo and CTRLN, each in value order.
const PluginTypeLibConstant kConstants[] = {
    {L"mdirNil", mdirNil},
    {L"mdirUp", mdirUp},
    {L"mdirDown", mdirDown},
    {L"mdirLeft", mdirLeft},
    {L"mdirRight", mdirRight},
    {L"lsfString", lsfString},
    {L"lsfDateShort", lsfDateShort},
    {L"lsfDateLong", lsfDateLong},
    {L"lsfDuration", lsfDuration},
    {L"lsfDurationShort", lsfDurationShort},
    {L"lsfYear", lsfYear},
    {L"lsfRating", lsfRating},
    {L"liiNil", liiNil},
    {L"liiShowOverlay1", liiShowOverlay1},
    {L"liiShowOverlay2", liiShowOverlay2},
    {L"liiShowOverlay3", liiShowOverlay3},
    {L"CTRLN_ListItemFocusChange", CTRLN_ListItemFocusChange},
    {L"CTRLN_ListTotalChange", CTRLN_ListTotalChange},
    {L"CTRLN_GetListItemInfo", CTRLN_GetListItemInfo},
    {L"CTRLN_SliderPosChange", CTRLN_SliderPosChange},
    {L"CTRLN_ScalePosChange", CTRLN_ScalePosChange},
    {L"CTRLN_RatingChange", CTRLN_RatingChange},
    {L"CTRLN_EditboxShowKeyboard", CTRLN_EditboxShowKeyboard},
    {L"CTRLN_EditboxFocusLost", CTRLN_EditboxFocusLost},
    {L"CTRLN_EditboxChanged", CTRLN_EditboxChanged},
    {L"CTRLN_ImageDropped", CTRLN_ImageDropped},
    {L"CTRLN_ImageSetFocus", CTRLN_ImageSetFocus},
    {L"CTRLN_MenuCustomize", CTRLN_MenuCustomize},
};

// Identity and version come from the same constants that ControlExtension::GetTypeLibInfo reports,
// so the two agree. The count is taken from the array and follows when rows are added. The array
// has static storage, so the pointer kept here stays valid.
const PluginTypeLib kLibrary = {
    LIBID_LumaroUIControls,
    kLumaroUIControlsMajor,
    kLumaroUIControlsMinor,
    kConstants,
    static_cast<LONG>(std::size(kConstants)),
};

} // namespace

const PluginTypeLib& ControlTypeLibrary()
{
    return kLibrary;
}
