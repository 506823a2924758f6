#pragma once
// Making a device (behind IDirect3D9::CreateDevice), the pixel access D3DX
// needs beyond the interfaces, and the test hook that simulates a lost device.
#include "platform/d3d/Direct3DDevice9.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A device rendering into a framebuffer object of the back buffer's size, shown
// at Present on the native window (an X11 window id) unless that is 0. A
// windowed back buffer of width or height 0 takes the window's size, written
// back into the parameters. D3DERR_NOTAVAILABLE when no OpenGL ES 3 context or
// no surface on the window can be made.
HRESULT CreateDeviceOn(UINT adapter, HWND focusWindow, DWORD behaviour, D3DPRESENT_PARAMETERS* parameters,
                       std::uintptr_t nativeWindow, IDirect3DDevice9** device);

// Test hook: the device is lost from now on, until its Reset.
void SimulateDeviceLossForTests(IDirect3DDevice9* device);

// The pixels of a surface of any pool (a render target is read back), as
// 0xAARRGGBB words, row 0 first.
HRESULT ReadSurfacePixels(IDirect3DSurface9* surface, std::vector<std::uint32_t>* pixels, UINT* width, UINT* height);

// Writes rows of 0xAARRGGBB words (pitchWords apart) into the rectangle of a
// surface of any pool but a multisampled or depth one.
HRESULT WriteSurfacePixels(IDirect3DSurface9* surface, const RECT& rect, const std::uint32_t* rows,
                           std::ptrdiff_t pitchWords);
