#pragma once
// The DirectX set-up library's version query. Direct3D is this system's own layer
// (platform/d3d), always present with the program: it answers DirectX 9.0c.
#include "platform/com/HResult.h"

// Version 0x00040009 (4.9), revision 904; always succeeds (non-zero).
INT DirectXSetupGetVersion(DWORD* version, DWORD* revision);
