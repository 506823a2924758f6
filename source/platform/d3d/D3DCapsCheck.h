#pragma once
// Whether a Direct3D device can run the interface: the one test that the install
// actions and the main program's start both apply to adapter 0's capabilities.
#include "platform/d3d/D3D9Types.h"

namespace D3DCapsCheck {

// True when the device is HAL; presents immediately or at every vertical
// blank; culls clockwise (misc bit 0x20); blends source ZERO, ONE and SRCALPHA
// and destination ONE and INVSRCALPHA; has alpha textures with linear min and
// mag filters, wrap and clamp addressing and the SELECTARG1 and MODULATE
// operations; takes 1024 x 1024 textures, 3 blend stages, pixel shaders 1.0 and
// one render target.
bool IsSufficient(const D3DCAPS9& caps);

}
