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
