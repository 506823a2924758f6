/*
 * Registers the base class's script items, then "control"; a base failure stops it.
 */
#include "Lumaro/ui/pages/ActionScriptHost.h"

HRESULT ActionScriptHost::AddNamedItems()
{
    if (HRESULT hr = ScriptHost::AddNamedItems(); FAILED(hr))
        return hr;
    return script_->AddNamedItem(L"control", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
}
