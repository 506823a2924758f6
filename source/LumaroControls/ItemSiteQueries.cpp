#include "LumaroControls/ItemSiteQueries.h"

#include "idl/LumaroUIControls.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"

void AskListItemInfo(IControlSite* site, IControlElement* control, LONG index, LONG* info)
{
    if (!site)
        return;
    Variant first;
    first.vt = VT_I4;
    first.lVal = index;
    Variant second;
    Variant answer;
    if (FAILED(site->NotifyPage(control, CTRLN_GetListItemInfo, first, second, &answer)))
        return;
    Variant converted;
    if (SUCCEEDED(VariantChangeType(&converted, &answer, 0, VT_I4)))
        *info = converted.lVal;
}

std::wstring LookupSiteText(IControlSite* site, const std::wstring& text)
{
    if (!site)
        return text;
    Bstr source(text);
    Bstr looked;
    if (FAILED(site->LookupString(source.Get(), &looked)) || !looked.Get())
        return text;
    return std::wstring(looked.view());
}

bool ShowsNoContent(const ItemData& items)
{
    if (items.RowCount() > 0 || items.IsJustBound())
        return false;
    LONG loading = 0;
    IListDataSource* source = items.BoundSource();
    return !source || FAILED(source->IsLoading(&loading)) || !loading;
}

NowPlayingMark NowPlayingMarkOf(IControlSite* site, const ItemData& items, LONG row)
{
    if (row < 0 || row >= items.RowCount() || !site)
        return NowPlayingMark::None;
    const DisplayRow& shown = items.Rows()[static_cast<std::size_t>(row)];
    if (shown.IsHeader() || !shown.item)
        return NowPlayingMark::None;
    if (IListDataSource* source = items.BoundSource()) {
        LONG playing = -2;
        if (FAILED(source->GetCurrentIndex(&playing)))
            playing = -2;
        if (playing == -1 || (playing >= 0 && playing != items.DataIndex(row)))
            return NowPlayingMark::None;
    }
    for (LONG player = 0; player < 2; ++player) {
        Bstr first;
        Bstr second;
        LONG opening = 0;
        if (FAILED(site->GetPlayerItemInfo(player, &first, &second, &opening)))
            continue;
        for (const std::wstring_view res : {first.view(), second.view()}) {
            if (!res.empty() && res == shown.item->res)
                return opening ? NowPlayingMark::Loading : NowPlayingMark::Playing;
        }
    }
    return NowPlayingMark::None;
}
