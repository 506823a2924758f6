/*
 * Writes fixed numbers through whichever pointers are not null, then returns 1.
 */
#include "platform/devices/DirectXSetup.h"

INT DirectXSetupGetVersion(DWORD* version, DWORD* revision)
{
    if (version != nullptr)
        *version = 0x00040009;
    if (revision != nullptr)
        *revision = 904;
    return 1;
}
