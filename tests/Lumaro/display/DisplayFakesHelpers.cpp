#include "DisplayFakesHelpers.h"

#include "platform/dshow/core/Codes.h"

HRESULT ListedStreams::ValidateStream(StreamHandle handle)
{
    return listed.count(handle) ? S_OK : VFW_E_NOT_FOUND;
}

HRESULT PresenterStandIn::GetRenderLoop(IRenderLoop** loop)
{
    return renderLoop.CopyTo(loop);
}
