#pragma once
// The GL side of the planar video surfaces (see PlanarFormats.h), on the device's GL
// thread: one texture a plane (R8 for Y, U and V; RG8 for NV12's pairs), filled from
// the surface's bytes with one upload a plane, and the shader that converts a
// rectangle of them into an RGB framebuffer, scaling as StretchRect does. The
// pictures are video range (Y 16-235, chroma 16-240); the matrix is BT.601, or
// BT.709 for high-definition sizes.
#include "platform/d3d/DeviceResources.h"

// The plane textures of a default-pool planar store, holding its bytes.
HRESULT MakePlaneTextures(SurfaceStore& store);
// The store's bytes into its plane textures.
HRESULT UploadPlanes(const SurfaceStore& store);

// A picture of a system-memory planar store's bytes: planes only, no bytes of its
// own. It is one of the store's two upload pictures that no colour level stands for
// any more (made on first use), so that one is filled while a level still shows the
// other; when both are shown, a new one that the store does not keep.
HRESULT UploadPicture(SurfaceStore& store, std::shared_ptr<const SurfaceStore>* picture);

// The conversion of a planar picture of the store's format and size, as the shaders
// take it: each RGB channel is the dot product of its row with (Y, U, V) - offset,
// and the chroma planes are sampled at the luma coordinates times chromaScale.
struct PlanarMatrix {
    float red[3];
    float green[3];
    float blue[3];
    float offset[3];
    float chromaScale[2];
};
PlanarMatrix PlanarMatrixOf(const SurfaceStore& picture);

class PlanarConverter {
public:
    PlanarConverter() = default;
    ~PlanarConverter();
    PlanarConverter(const PlanarConverter&) = delete;
    PlanarConverter& operator=(const PlanarConverter&) = delete;

    // Draws the source's rectangle into the framebuffer's rectangle (rows from the
    // top), with linear filtering or the nearest sample. Leaves blending, depth,
    // culling and the scissor off, and the texture units 0 to 2 without samplers.
    HRESULT Convert(const SurfaceStore& source, const RECT& from, GLuint framebuffer, const RECT& to, bool linear);

private:
    struct Program {
        GLuint id = 0;
        GLint sourceRect = -1;
        GLint chromaScale = -1;
        GLint red = -1;
        GLint green = -1;
        GLint blue = -1;
        GLint offset = -1;
    };
    // The program of the filtering (linear, or each pixel's nearest samples) and the
    // chroma layout, made on first use; null when it does not link.
    const Program* ProgramFor(bool linear, bool interleaved);

    Program programs_[2][2];
};
