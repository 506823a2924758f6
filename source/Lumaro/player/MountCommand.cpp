#include "Lumaro/player/MountCommand.h"

HRESULT RunMountCommand(const std::wstring&, const std::wstring&)
{
    return E_NOTIMPL;
}
