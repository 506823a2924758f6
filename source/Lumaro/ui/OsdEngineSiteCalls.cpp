// The engine's answers to control sites about the page's yield, the chrome and the
// player's current item.
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "platform/com/Bstr.h"

HRESULT OsdEngine::YieldPage(Page& page, LONG yield)
{
    return page.StartControlTransition(yield != 0);
}

HRESULT OsdEngine::IsChromeShown(LONG* shown)
{
    if (!shown)
        return E_POINTER;
    *shown = Input().ChromeShown() ? 1 : 0;
    return S_OK;
}

HRESULT OsdEngine::GetPlayerItemInfo(LONG kind, BSTR* firstText, BSTR* secondText, LONG* flag)
{
    if (!firstText || !secondText || !flag)
        return E_POINTER;
    *firstText = nullptr;
    *secondText = nullptr;
    *flag = 0;
    // Without a player (the start-up screen's engine) nothing plays.
    PlayerHostInterface* player = frame_ ? frame_->GetPlayerHost() : nullptr;
    if (!player)
        return S_OK;
    std::wstring resource;
    std::wstring partResource;
    BOOL starting = FALSE;
    if (HRESULT hr = player->GetNowPlayingSource(kind, &resource, &partResource, &starting); FAILED(hr))
        return hr;
    Bstr first(resource);
    Bstr second(partResource);
    if (!first.Get() || !second.Get())
        return E_OUTOFMEMORY;
    *firstText = first.Detach();
    *secondText = second.Detach();
    *flag = starting ? 1 : 0;
    return S_OK;
}
