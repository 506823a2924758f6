// The engine's answers to control sites that need yields, the chrome
// or the player's host: not provided yet.
#include "Lumaro/ui/OsdEngine.h"

HRESULT OsdEngine::YieldPage(Page&, LONG)
{
    return E_NOTIMPL;
}

HRESULT OsdEngine::IsChromeShown(LONG*)
{
    return E_NOTIMPL;
}

HRESULT OsdEngine::GetPlayerItemInfo(LONG, BSTR*, BSTR*, LONG*)
{
    return E_NOTIMPL;
}
