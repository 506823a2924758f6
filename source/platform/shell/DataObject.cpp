/*
 * Registers formats through the window message names, and releases a medium either through its
 * owner or by freeing its global block, then clears both pointers.
 */
#include "platform/shell/DataObject.h"

#include "platform/window/Atoms.h"

UINT RegisterClipboardFormatW(const wchar_t* name)
{
    return RegisterWindowMessageW(name);
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (medium == nullptr)
        return;
    if (medium->pUnkForRelease != nullptr)
        medium->pUnkForRelease->Release();
    else if (medium->tymed == TYMED_HGLOBAL)
        GlobalFree(medium->hGlobal);
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}
