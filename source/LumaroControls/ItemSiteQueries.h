#pragma once
// What the item-list controls ask their page through the site: an item's overlay
// information, the translation of a text, whether a row shows the item now playing, and
// whether an empty control shows its no-content text.
#include "LumaroControls/items/ItemData.h"
#include "idl/ControlSite.h"

#include <string>

// Asks the page (CTRLN_GetListItemInfo) for the info of the item at a data index; leaves
// info as it is without a site or an answer.
void AskListItemInfo(IControlSite* site, IControlElement* control, LONG index, LONG* info);

// The site's translation of a text, or the text itself.
std::wstring LookupSiteText(IControlSite* site, const std::wstring& text);

// The now-playing mark of a row.
enum class NowPlayingMark { None, Playing, Loading };

// An item row is a candidate without a bound collection, when the collection names its
// data index as playing, or when the collection cannot tell (below -1); a candidate shows
// the mark when its res is one of the two players' non-empty res texts, "loading" while
// that player opens.
NowPlayingMark NowPlayingMarkOf(IControlSite* site, const ItemData& items, LONG row);

// An empty control shows "text-nocontent" unless it was just bound or its collection is
// still loading.
bool ShowsNoContent(const ItemData& items);
