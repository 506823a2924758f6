/*
 * Constants and plain records through which a device's abilities are reported and tested. Most
 * capability constants are single bits, looked up in the D3DCAPS9 field of their family, such as
 * D3DPTEXTURECAPS_ALPHA in TextureCaps. The sizes, counts and shader version in that record are
 * compared as numbers instead.
 */
#pragma once
// The Direct3D 9 records and flags that callers read, with the Windows values.
// Only the capability fields that the system tests are kept.
#include "platform/com/HResult.h"

#include <cstddef>

enum D3DDEVTYPE : DWORD {
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
};

constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// Both codes have the top bit set, so FAILED recognises them.
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeHResult(0x8876086A);
constexpr HRESULT D3DERR_INVALIDCALL = MakeHResult(0x8876086C);

constexpr DWORD D3DPRESENT_INTERVAL_ONE = 0x00000001;
constexpr DWORD D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;
constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x00000010;
constexpr DWORD D3DPMISCCAPS_CULLCW = 0x00000020;
constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x00000040;
constexpr DWORD D3DPBLENDCAPS_ZERO = 0x00000001;
constexpr DWORD D3DPBLENDCAPS_ONE = 0x00000002;
constexpr DWORD D3DPBLENDCAPS_SRCALPHA = 0x00000010;
constexpr DWORD D3DPBLENDCAPS_INVSRCALPHA = 0x00000020;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x00000200;
// Magnification bits share one word with the minification bits, 16 places higher.
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x02000000;
constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x00000001;
constexpr DWORD D3DPTADDRESSCAPS_CLAMP = 0x00000004;
constexpr DWORD D3DTEXOPCAPS_SELECTARG1 = 0x00000002;
constexpr DWORD D3DTEXOPCAPS_MODULATE = 0x00000008;

// Version 1.1 gives 0xFFFF0101. With minor below 256, a later version is always the larger number,
// so versions can be compared with >=.
constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor)
{
    return 0xFFFF0000u | (major << 8) | minor;
}

// With fields left out, the size and offsets differ from the SDK's structure of this name, so the
// two are not interchangeable in memory.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD PresentationIntervals;
    DWORD PrimitiveMiscCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxTextureBlendStages;
    DWORD PixelShaderVersion;
    DWORD NumSimultaneousRTs;
};

constexpr std::size_t MAX_DEVICE_IDENTIFIER_STRING = 512;

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];
    char Description[MAX_DEVICE_IDENTIFIER_STRING];
    char DeviceName[32];
};
