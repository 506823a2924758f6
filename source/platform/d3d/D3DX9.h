#pragma once
// The D3DX 9 functions over the device layer (version 29): shader assembly,
// surfaces loaded from memory and saved to memory, and the version check. The
// matrix and vector functions are in platform/d3dmath, which needs no GL.
#include "platform/d3d/Direct3DDevice9.h"
#include "platform/d3dmath/D3DX9Math.h"

constexpr UINT D3DX_SDK_VERSION = 29;
constexpr DWORD D3DX_FILTER_NONE = 0x00000001;
constexpr HRESULT D3DXERR_INVALIDDATA = MakeHResult(0x88760B59);

// A block of bytes that D3DX hands out.
struct ID3DXBuffer : IUnknown {
    static constexpr GUID Iid = MakeGuid("8BA5FB08-5195-40E2-AC58-0D989C3A0102");

    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

struct D3DXMACRO;
struct ID3DXInclude;

// Assembles ps.1.1 text into a token stream for CreatePixelShader. Text outside
// the supported subset gives D3DERR_INVALIDCALL and, in errors, the
// assembler's message as a zero-terminated text. Defines and includes are not
// supported (they must be null).
HRESULT D3DXAssembleShader(const char* text, UINT length, const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                           ID3DXBuffer** shader, ID3DXBuffer** errors);

// Copies A8R8G8B8 pixels into a lockable surface (system memory or a level of
// a managed texture): rows of `pitch` bytes, negative for bottom-up rows (the
// source then points at the first row read). Filter none only, no colour key,
// source and destination rectangles of one size.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destination, const void* destinationPalette,
                                  const RECT* destinationRect, const void* source, D3DFORMAT sourceFormat, UINT pitch,
                                  const void* sourcePalette, const RECT* sourceRect, DWORD filter, D3DCOLOR colourKey);

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
};

// The surface (a render target or a system-memory surface) as a 32-bit BMP.
HRESULT D3DXSaveSurfaceToFileInMemory(ID3DXBuffer** buffer, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                                      const void* palette, const RECT* rect);

// A managed A8R8G8B8 texture of a picture file decoded through the imaging layer
// (JPEG, PNG, GIF, BMP), at the picture's own size, with the full mip chain
// (each level the 2 x 2 box average of the one above). D3DXERR_INVALIDDATA for a
// file that is no picture, E_OUTOFMEMORY for one beyond the imaging limits.
HRESULT D3DXCreateTextureFromFileW(IDirect3DDevice9* device, const wchar_t* path, IDirect3DTexture9** texture);

// True for the Direct3D SDK version 32 with the D3DX version 29 only.
BOOL D3DXCheckVersion(UINT d3dSdkVersion, UINT d3dxSdkVersion);
