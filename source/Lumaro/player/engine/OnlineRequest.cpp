#include "Lumaro/player/engine/OnlineRequest.h"

HRESULT ResolveOnlineRequest(const std::wstring&, std::wstring*, CancelCheck*)
{
    return S_OK;
}
