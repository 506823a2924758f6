#pragma once
// The GL side of a device: its context, made and used on the device's GL thread,
// its state and the framebuffers, textures and programs it draws with. Every
// member but the thread and the object count runs on that thread.
#include "platform/d3d/DeviceResources.h"
#include "platform/d3d/EglDisplay.h"
#include "platform/d3d/PipelineState.h"
#include "platform/d3d/PlanarConversion.h"

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct GlProgram {
    GLuint id = 0;
    GLint worldView = -1, projection = -1, pixelCentre = -1;
    GLint materialDiffuse = -1, materialAmbient = -1, materialSpecular = -1, materialEmissive = -1;
    GLint materialPower = -1, ambient = -1, textureFactor = -1, constants = -1;
    GLint lightPosition = -1, lightDirection = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1,
          lightRange = -1;
    // A planar stage's conversion (see FragmentProgramSource).
    struct PlanarUniforms {
        GLint red = -1, green = -1, blue = -1, offset = -1, chromaScale = -1;
    };
    PlanarUniforms planar[kTextureStages];
};

struct DeviceSamplerState {
    DWORD address[3] = {D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP};
    DWORD magFilter = D3DTEXF_POINT;
    DWORD minFilter = D3DTEXF_POINT;
    DWORD mipFilter = D3DTEXF_NONE;
};

struct DeviceRenderState {
    bool zEnable = false;
    bool zWrite = true;
    DWORD cull = D3DCULL_CCW;
    bool blend = false;
    DWORD sourceBlend = D3DBLEND_ONE;
    DWORD destinationBlend = D3DBLEND_ZERO;
    bool separateAlpha = false;
    DWORD sourceBlendAlpha = D3DBLEND_ONE;
    DWORD destinationBlendAlpha = D3DBLEND_ZERO;
    D3DCOLOR ambient = 0;
    D3DCOLOR textureFactor = 0xFFFFFFFF;
};

// D3D_OK, or the result for the last GL error (GL_OUT_OF_MEMORY is
// D3DERR_OUTOFVIDEOMEMORY).
HRESULT GlResult();

class DeviceCore {
public:
    GlThread thread;
    std::atomic<int> defaultPoolObjects{0};

    // Makes the context on the thread; false when no OpenGL ES 3 context exists.
    bool Start();

    ~DeviceCore();

    // The capabilities, read again on each call since a test hook may change them.
    D3DCAPS9 Caps();

    // ---- Stores ----
    std::shared_ptr<SurfaceStore> NewStore(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage);

    // A renderbuffer store (thread): colour, or depth for D3DUSAGE_DEPTHSTENCIL.
    HRESULT MakeRenderbuffer(SurfaceStore& store);

    HRESULT MakeTexture(std::vector<std::shared_ptr<SurfaceStore>>& levels);

    void UploadLevel(SurfaceStore& store, const RECT& rect, const std::uint32_t* rows, size_t pitchWords);

    // The store's framebuffer, made on first use. A level that stands for a planar
    // picture is converted first, so whatever reads or writes it sees its pixels.
    GLuint FramebufferOf(SurfaceStore& store);

    // ---- State (thread) ----
    HRESULT MakeBackBuffer(const D3DPRESENT_PARAMETERS& parameters);

    std::shared_ptr<SurfaceStore> BackBuffer() const { return backBuffer_; }
    std::shared_ptr<SurfaceStore> RenderTarget() const { return renderTarget_; }
    std::shared_ptr<SurfaceStore> Depth() const { return depth_; }

    void SetRenderTarget(std::shared_ptr<SurfaceStore> store);

    void SetDepth(std::shared_ptr<SurfaceStore> store);

    void SetViewport(const D3DVIEWPORT9& viewport) { viewport_ = viewport; }
    D3DVIEWPORT9 Viewport() const { return viewport_; }

    D3DMATRIX* Transform(D3DTRANSFORMSTATETYPE state);

    void SetMaterial(const D3DMATERIAL9& material) { material_ = material; }
    void SetLight(DWORD index, const D3DLIGHT9& light) { pipeline_.lights[index] = light; }
    void EnableLight(DWORD index, bool enable) { pipeline_.lightEnabled[index] = enable; }
    void SetFvf(DWORD fvf) { pipeline_.fvf = fvf; }
    void SetPixelShader(std::string glsl) { pipeline_.pixelShader = std::move(glsl); }

    void SetConstants(UINT start, const std::vector<float>& values);

    void SetTexture(DWORD stage, std::shared_ptr<SurfaceStore> level0);

    void SetRenderState(D3DRENDERSTATETYPE state, DWORD value);

    void SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);

    void SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);

    // ---- Operations (thread) ----
    void Clear(std::vector<D3DRECT> rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil);

    HRESULT ColorFill(SurfaceStore& store, const RECT& rect, D3DCOLOR colour);

    // Copies a colour store's rectangle into another; a multisampled source is
    // resolved first when the sizes differ (OpenGL ES resolves only 1:1). A whole level
    // that stands for a planar picture, copied whole into a texture level of its size,
    // makes that level stand for the picture too, converting nothing.
    HRESULT Blit(SurfaceStore& source, RECT from, SurfaceStore& target, RECT to, D3DTEXTUREFILTERTYPE filter);

    HRESULT ReadPixels(SurfaceStore& source, SurfaceStore& target);

    // Converts a planar store's rectangle into a colour store's, scaling with the filter.
    HRESULT ConvertPlanar(const SurfaceStore& source, RECT from, SurfaceStore& target, RECT to,
                          D3DTEXTUREFILTERTYPE filter);

    // ---- Window (thread) ----
    // The device goes on drawing into its back buffer; Present shows it on the
    // native window. False when no window surface can be made on it.
    bool AttachWindow(EGLNativeWindowType window);
    // The window surface's size in pixels.
    bool WindowSize(int* width, int* height) const;
    // Copies the back buffer's rectangle (all when null) into the window's
    // rectangle (the whole window when null; top-left origin), then shows it; once
    // the display is lost, nothing and D3D_OK.
    HRESULT PresentToWindow(const RECT* from, const RECT* to);

    void Draw(D3DPRIMITIVETYPE type, const std::vector<std::uint8_t>& vertices, UINT stride, UINT vertexCount,
              const std::vector<std::uint8_t>& indices, bool wideIndices, UINT indexCount);

    // A linked program of the two texts, or 0.
    static GLuint Link(const std::string& vertex, const std::string& fragment);

private:
    static GLuint Compile(GLenum type, const std::string& source);
    static void Attach(const SurfaceStore& store);
    // Converts the planar picture a level stands for into the level's own pixels, each
    // pixel with its own chroma sample; the level stands for nothing after.
    void ConvertPicture(SurfaceStore& store);
    void ResetState();
    void SetFullViewport();
    void BindDrawTarget();
    void ApplyViewport();
    const GlProgram& ProgramFor();
    void SetUniforms(const GlProgram& program);
    void ApplySamplers();
    void ApplyRenderStates();

    std::unique_ptr<EglDisplay> display_;
    EGLSurface window_ = EGL_NO_SURFACE;
    D3DCAPS9 caps_{};
    GLuint drawFramebuffer_ = 0;
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    GLuint samplers_[kTextureStages] = {};
    bool drawTargetDirty_ = true;
    bool hasDepth_ = false;
    std::shared_ptr<SurfaceStore> backBuffer_, autoDepth_, renderTarget_, depth_;
    std::shared_ptr<SurfaceStore> textures_[kTextureStages];
    PipelineState pipeline_;
    DeviceRenderState render_;
    DeviceSamplerState samplerStates_[kTextureStages];
    D3DVIEWPORT9 viewport_{};
    D3DMATRIX world_{}, view_{}, projection_{};
    D3DMATERIAL9 material_{};
    float constants_[8][4] = {};
    std::unordered_map<std::string, GlProgram> programs_;
    std::unique_ptr<PlanarConverter> planar_;
};
