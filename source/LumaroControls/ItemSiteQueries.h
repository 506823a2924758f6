#pragma once
// What the item-list controls ask their page through the site: an item's overlay
// information and the translation of a text.
#include "idl/ControlSite.h"

#include <string>

// Asks the page (CTRLN_GetListItemInfo) for the info of the item at a data index; leaves
// info as it is without a site or an answer.
void AskListItemInfo(IControlSite* site, IControlElement* control, LONG index, LONG* info);

// The site's translation of a text, or the text itself.
std::wstring LookupSiteText(IControlSite* site, const std::wstring& text);
