#pragma once
// The pixel stores behind the device's surfaces and textures. A store lives on
// the CPU (system memory, and the copy a managed texture keeps) and, for the
// default and managed pools, in GL objects that only the device's GL thread
// touches; stores made by a device are deleted on its GL thread.
#include "platform/d3d/D3D9Types.h"
#include "platform/d3d/GlThread.h"
#include "platform/d3d/PlanarFormats.h"

#include <GLES3/gl3.h>

#include <cstdint>
#include <memory>
#include <vector>

// A GL texture shared by the texture object and its level surfaces.
struct GlTextureName {
    GlTextureName(GlThread* thread, GLuint name) : thread(thread), name(name) {}
    ~GlTextureName();
    GlThread* thread;
    GLuint name;
};

struct SurfaceStore {
    ~SurfaceStore();

    GlThread* thread = nullptr;
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    DWORD usage = 0;
    DWORD samples = 0;
    // 0xAARRGGBB words, row 0 (the top) first: system memory and managed levels.
    std::vector<std::uint32_t> pixels;
    // A level of a texture, or a renderbuffer (render targets, depth, back buffer).
    std::shared_ptr<GlTextureName> texture;
    GLint level = 0;
    GLuint renderbuffer = 0;
    // A framebuffer with this surface attached, made on first use.
    GLuint framebuffer = 0;
    // A planar video surface (YV12, NV12): its bytes in the locked layout, and in the
    // default pool one GL texture a plane, filled from them at UnlockRect. A system-
    // memory one is converted from its upload pictures (UploadPicture).
    std::vector<std::uint8_t> planar;
    std::vector<std::shared_ptr<GlTextureName>> planes;
    std::shared_ptr<SurfaceStore> uploads[2];
    // A colour texture level whose whole content is this planar picture, not converted
    // yet: a draw that samples the level converts the picture's planes as it samples
    // them, and whatever else reads or writes the level converts it first (DeviceCore).
    std::shared_ptr<const SurfaceStore> picture;
    bool IsDepth() const { return (usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
    bool IsPlanar() const { return IsPlanarFormat(format); }
    bool locked = false;
    bool lockedReadOnly = false;
};

// The RGBA bytes GL takes from 0xAARRGGBB words, and back; X8R8G8B8 reads as opaque.
std::vector<std::uint8_t> ToGlBytes(const std::uint32_t* words, size_t count);
void FromGlBytes(const std::uint8_t* bytes, size_t count, bool opaque, std::uint32_t* words);
