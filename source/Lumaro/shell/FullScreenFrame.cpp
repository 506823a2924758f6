/*
 * Refuses creation with an error, after nulling the caller's frame pointer.
 */
#include "Lumaro/shell/FullScreenFrame.h"

HRESULT FullScreenFrame::CreateInstance(IFullScreenFrame** frame, HWND)
{
    if (frame == nullptr)
        return E_POINTER;
    *frame = nullptr;
    return E_NOTIMPL;
}
