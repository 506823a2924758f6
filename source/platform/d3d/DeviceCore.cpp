/*
 * Carries out Direct3D 9 device work on an OpenGL ES context that lives on one thread. The state
 * setters only record; Draw turns the record into GL by binding the target, finding or building a
 * program for the pipeline, applying viewport, render states and samplers, and uploading the
 * vertices. Start comes first, and Clear and Draw do nothing without a render target. Start, Caps
 * and the destructor reach the GL thread themselves; other methods that call GL must already run
 * on it. A surface may stand for a planar picture, which is converted once its own pixels are
 * needed.
 */
#include "platform/d3d/DeviceCore.h"

#include "platform/d3d/DeviceCaps.h"

#include <algorithm>
#include <cstring>

namespace {

// D3DBLEND_ONE has no case of its own: it takes the default, as does any factor not listed.
GLenum GlBlend(DWORD blend)
{
    switch (blend) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    default:
        return GL_ONE;
    }
}

// Splits ARGB into floats in RGBA order: 0x80FF4000 gives red 1.0, green 0.25, blue 0 and alpha
// 0.5, roughly.
void ColourOf(D3DCOLOR colour, float rgba[4])
{
    rgba[0] = ((colour >> 16) & 0xFF) / 255.0f;
    rgba[1] = ((colour >> 8) & 0xFF) / 255.0f;
    rgba[2] = (colour & 0xFF) / 255.0f;
    rgba[3] = (colour >> 24) / 255.0f;
}

D3DMATRIX Identity()
{
    D3DMATRIX matrix;
    D3DXMatrixIdentity(&matrix);
    return matrix;
}

// The state that selects a program: everything the program texts are made from,
// and of the lights only which are on and their types.
std::string ProgramKey(const PipelineState& state)
{
    struct Selection {
        DWORD fvf;
        bool lighting, specular, localViewer, normalizeNormals, colourVertex;
        DWORD sources[4];
        bool lightEnabled[kMaxLights];
        D3DLIGHTTYPE lightTypes[kMaxLights];
        TextureStageState stages[kTextureStages];
        bool textureBound[kTextureStages];
        PlanarSampling planarStages[kTextureStages];
    };
    // Zeroed padding and all, since the key is its bytes.
    Selection selection;
    std::memset(static_cast<void*>(&selection), 0, sizeof selection);
    selection.fvf = state.fvf;
    selection.lighting = state.lighting;
    selection.specular = state.specular;
    selection.localViewer = state.localViewer;
    selection.normalizeNormals = state.normalizeNormals;
    selection.colourVertex = state.colourVertex;
    selection.sources[0] = state.diffuseSource;
    selection.sources[1] = state.specularSource;
    selection.sources[2] = state.ambientSource;
    selection.sources[3] = state.emissiveSource;
    // Light positions, colours and ranges stay out of the key, since SetUniforms sends them with
    // each draw. Moving a light needs no new program.
    for (int i = 0; i < kMaxLights; ++i) {
        selection.lightEnabled[i] = state.lightEnabled[i];
        selection.lightTypes[i] = state.lights[i].Type;
    }
    for (int i = 0; i < kTextureStages; ++i) {
        selection.stages[i] = state.stages[i];
        selection.textureBound[i] = state.textureBound[i];
        selection.planarStages[i] = state.planarStages[i];
    }
    // The length is given explicitly because the bytes contain zeros. This block has a fixed size,
    // so the shader text appended to it cannot blur into it.
    std::string key(sizeof selection, '\0');
    std::memcpy(key.data(), &selection, sizeof selection);
    return key + state.pixelShader;
}

// Whatever is neither a strip nor a fan is drawn as separate triangles.
GLenum GlPrimitive(D3DPRIMITIVETYPE type)
{
    return type == D3DPT_TRIANGLESTRIP ? GL_TRIANGLE_STRIP : type == D3DPT_TRIANGLEFAN ? GL_TRIANGLE_FAN : GL_TRIANGLES;
}

}

// Reading a GL error also clears it. Methods that want to report only their own errors therefore
// call glGetError once before they begin.
HRESULT GlResult()
{
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return D3D_OK;
    return error == GL_OUT_OF_MEMORY ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_INVALIDCALL;
}

// Opens the display, the context and the GL objects that every draw shares. The result is captured
// by reference, so this relies on Call returning only after the work has run.
bool DeviceCore::Start()
{
    bool started = false;
    thread.Call([&] {
        display_ = std::make_unique<EglDisplay>();
        if (!display_->Open() || !display_->MakeContextCurrent(3)) {
            // An empty display_ marks the failed start; the destructor then skips the GL names
            // that were not made.
            display_.reset();
            return;
        }
        FillDeviceCaps(display_->ContextMajor(), &caps_);
        glGenFramebuffers(1, &drawFramebuffer_);
        glGenBuffers(1, &vertexBuffer_);
        glGenBuffers(1, &indexBuffer_);
        glGenSamplers(kTextureStages, samplers_);
        // Before MakeBackBuffer has run there is no target to choose, so this leaves a null one
        // and an empty viewport.
        ResetState();
        started = true;
    });
    return started;
}

// Everything that may own GL names is let go on the GL thread while the context still exists, and
// display_ goes last for that reason.
DeviceCore::~DeviceCore()
{
    thread.Call([this] {
        renderTarget_.reset();
        depth_.reset();
        backBuffer_.reset();
        autoDepth_.reset();
        for (auto& texture : textures_)
            texture.reset();
        for (auto& [key, program] : programs_)
            glDeleteProgram(program.id);
        planar_.reset();
        if (display_ != nullptr) {
            glDeleteFramebuffers(1, &drawFramebuffer_);
            glDeleteBuffers(1, &vertexBuffer_);
            glDeleteBuffers(1, &indexBuffer_);
            glDeleteSamplers(kTextureStages, samplers_);
            display_->DestroySurface(window_);
        }
        display_.reset();
    });
}

// Reads the capabilities anew on each call, so texture bits set through
// SetExtraTextureCapsForTests after Start are reported too. On the GL thread itself it reads
// directly instead of going through Call.
D3DCAPS9 DeviceCore::Caps()
{
    D3DCAPS9 caps{};
    const auto read = [&] {
        FillDeviceCaps(display_->ContextMajor(), &caps_);
        caps = caps_;
    };
    if (thread.IsCurrent())
        read();
    else
        thread.Call(read);
    return caps;
}

// Makes only the record. The GL storage comes from MakeRenderbuffer or MakeTexture.
std::shared_ptr<SurfaceStore> DeviceCore::NewStore(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage)
{
    auto store = std::make_shared<SurfaceStore>();
    store->thread = &thread;
    store->width = width;
    store->height = height;
    store->format = format;
    store->pool = pool;
    store->usage = usage;
    return store;
}

// Gives a store its own renderbuffer, multisampled if samples is above 1. The store's size, format
// and samples must be set before.
HRESULT DeviceCore::MakeRenderbuffer(SurfaceStore& store)
{
    glGetError();
    glGenRenderbuffers(1, &store.renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, store.renderbuffer);
    // Depth stores get 24 bits of depth with stencil whatever depth format was asked for, so one
    // attachment point serves both.
    const GLenum format = store.IsDepth() ? GL_DEPTH24_STENCIL8 : GL_RGBA8;
    if (store.samples > 1)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(store.samples), format,
                                         static_cast<GLsizei>(store.width), static_cast<GLsizei>(store.height));
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, static_cast<GLsizei>(store.width),
                              static_cast<GLsizei>(store.height));
    return GlResult();
}

// Creates one GL texture that all the levels share, each store remembering its own level number.
// The list must hold at least level 0.
HRESULT DeviceCore::MakeTexture(std::vector<std::shared_ptr<SurfaceStore>>& levels)
{
    glGetError();
    GLuint name = 0;
    glGenTextures(1, &name);
    auto texture = std::make_shared<GlTextureName>(&thread, name);
    glBindTexture(GL_TEXTURE_2D, name);
    // GL samples a mipmapped texture only if its chain is complete up to this level; four stores
    // give a maximum level of 3.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels.size()) - 1);
    // The X byte holds no alpha, so sampling reads it as opaque.
    if (levels[0]->format == D3DFMT_X8R8G8B8)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    for (size_t i = 0; i < levels.size(); ++i) {
        SurfaceStore& level = *levels[i];
        level.texture = texture;
        level.level = static_cast<GLint>(i);
        // Starts every level as zeros, since GL leaves the contents undefined when no data is
        // given.
        const std::vector<std::uint8_t> zero(static_cast<size_t>(level.width) * level.height * 4);
        glTexImage2D(GL_TEXTURE_2D, level.level, GL_RGBA8, static_cast<GLsizei>(level.width),
                     static_cast<GLsizei>(level.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
    }
    return GlResult();
}

// Writes a rectangle of ARGB words into a texture level. The rows start at the rectangle's first
// pixel, and the pitch counts words, not bytes.
void DeviceCore::UploadLevel(SurfaceStore& store, const RECT& rect, const std::uint32_t* rows, size_t pitchWords)
{
    // The picture would otherwise go on being sampled in place of the new pixels, and the area
    // outside the rectangle would lose its content.
    if (store.picture != nullptr)
        ConvertPicture(store);
    const size_t width = static_cast<size_t>(rect.right - rect.left);
    std::vector<std::uint32_t> packed;
    packed.reserve(width * static_cast<size_t>(rect.bottom - rect.top));
    // Drops the padding between rows: a 2 x 2 rectangle with a pitch of 4 words takes words 0, 1,
    // 4 and 5.
    for (LONG y = 0; y < rect.bottom - rect.top; ++y)
        packed.insert(packed.end(), rows + y * pitchWords, rows + y * pitchWords + width);
    const std::vector<std::uint8_t> bytes = ToGlBytes(packed.data(), packed.size());
    glBindTexture(GL_TEXTURE_2D, store.texture->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, store.level, rect.left, rect.top, static_cast<GLsizei>(width),
                    rect.bottom - rect.top, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
}

// Returns the store's own framebuffer, made on first use. A new one is left bound to
// GL_FRAMEBUFFER, which replaces both the read and the draw binding, so callers bind what they
// need after this call.
GLuint DeviceCore::FramebufferOf(SurfaceStore& store)
{
    if (store.picture != nullptr)
        ConvertPicture(store);
    if (store.framebuffer == 0) {
        glGenFramebuffers(1, &store.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, store.framebuffer);
        Attach(store);
        drawTargetDirty_ = true;
    }
    return store.framebuffer;
}

// Draws the planar picture into the store's own pixels, after which the store is an ordinary
// surface.
void DeviceCore::ConvertPicture(SurfaceStore& store)
{
    // The picture is taken out of the store first. ConvertPlanar asks FramebufferOf for the same
    // store, which would otherwise come back here without end.
    const std::shared_ptr<const SurfaceStore> picture = std::move(store.picture);
    const RECT whole{0, 0, static_cast<LONG>(store.width), static_cast<LONG>(store.height)};
    ConvertPlanar(*picture, whole, store, whole, D3DTEXF_POINT);
}

// Attaches to whichever framebuffer is bound to GL_FRAMEBUFFER, so the caller binds first. Depth
// stores go to the depth and stencil point, others to the first colour point.
void DeviceCore::Attach(const SurfaceStore& store)
{
    if (store.IsDepth()) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, store.renderbuffer);
    } else if (store.texture != nullptr) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, store.texture->name, store.level);
    } else {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, store.renderbuffer);
    }
}

// Puts all recorded state back to its defaults and makes the back buffer and its depth buffer
// current again.
void DeviceCore::ResetState()
{
    pipeline_ = DefaultPipelineState();
    render_ = DeviceRenderState{};
    for (auto& sampler : samplerStates_)
        sampler = DeviceSamplerState{};
    for (auto& texture : textures_)
        texture.reset();
    world_ = view_ = projection_ = Identity();
    material_ = {};
    std::memset(constants_, 0, sizeof constants_);
    renderTarget_ = backBuffer_;
    depth_ = autoDepth_;
    drawTargetDirty_ = true;
    // Must follow the choice of render target, whose size it takes.
    SetFullViewport();
}

void DeviceCore::SetFullViewport()
{
    viewport_ = {0, 0, renderTarget_ ? renderTarget_->width : 0, renderTarget_ ? renderTarget_->height : 0, 0.0f, 1.0f};
}

// Makes the back buffer and, if asked for, a depth buffer of the same size and sample count. The
// state is reset even on failure.
HRESULT DeviceCore::MakeBackBuffer(const D3DPRESENT_PARAMETERS& parameters)
{
    backBuffer_ = NewStore(parameters.BackBufferWidth, parameters.BackBufferHeight, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                           D3DUSAGE_RENDERTARGET);
    // The enumerators from 2 to 16 equal their sample counts, so D3DMULTISAMPLE_4_SAMPLES gives 4;
    // below 2 the buffer is single-sampled.
    backBuffer_->samples = parameters.MultiSampleType;
    HRESULT result = MakeRenderbuffer(*backBuffer_);
    // Drops the depth buffer of an earlier call, so it cannot stay on beside a back buffer of
    // another size.
    autoDepth_.reset();
    if (SUCCEEDED(result) && parameters.EnableAutoDepthStencil) {
        autoDepth_ = NewStore(parameters.BackBufferWidth, parameters.BackBufferHeight,
                              parameters.AutoDepthStencilFormat, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL);
        autoDepth_->samples = parameters.MultiSampleType;
        result = MakeRenderbuffer(*autoDepth_);
    }
    // Last, because it points the render target and depth at the buffers just made.
    ResetState();
    return result;
}

void DeviceCore::SetRenderTarget(std::shared_ptr<SurfaceStore> store)
{
    renderTarget_ = std::move(store);
    drawTargetDirty_ = true;
    // Direct3D 9 sets the viewport to the whole target whenever the render target changes.
    SetFullViewport();
}

void DeviceCore::SetDepth(std::shared_ptr<SurfaceStore> store)
{
    depth_ = std::move(store);
    drawTargetDirty_ = true;
}

// Returns the stored matrix itself. Null stands for a transform that is not kept here, such as a
// texture matrix.
D3DMATRIX* DeviceCore::Transform(D3DTRANSFORMSTATETYPE state)
{
    switch (state) {
    case D3DTS_WORLD:
        return &world_;
    case D3DTS_VIEW:
        return &view_;
    case D3DTS_PROJECTION:
        return &projection_;
    default:
        return nullptr;
    }
}

// Writes whole registers of four floats from the start register on: start 2 with 8 floats fills
// registers 2 and 3. The caller keeps start and length within the array.
void DeviceCore::SetConstants(UINT start, const std::vector<float>& values)
{
    std::memcpy(&constants_[start][0], values.data(), values.size() * sizeof(float));
}

// Holds a share in the level, so a bound texture outlives its release by the caller. Stages beyond
// the last are ignored.
void DeviceCore::SetTexture(DWORD stage, std::shared_ptr<SurfaceStore> level0)
{
    if (stage < kTextureStages)
        textures_[stage] = std::move(level0);
}

// Sorts the states by how they take effect. Those kept in pipeline_ are part of the program key
// and may lead the next draw to another program; those in render_ become GL state or uniforms.
void DeviceCore::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    switch (state) {
    case D3DRS_ZENABLE:
        render_.zEnable = value != D3DZB_FALSE;
        break;
    case D3DRS_ZWRITEENABLE:
        render_.zWrite = value != 0;
        break;
    case D3DRS_CULLMODE:
        render_.cull = value;
        break;
    case D3DRS_ALPHABLENDENABLE:
        render_.blend = value != 0;
        break;
    case D3DRS_SRCBLEND:
        render_.sourceBlend = value;
        break;
    case D3DRS_DESTBLEND:
        render_.destinationBlend = value;
        break;
    case D3DRS_SEPARATEALPHABLENDENABLE:
        render_.separateAlpha = value != 0;
        break;
    case D3DRS_SRCBLENDALPHA:
        render_.sourceBlendAlpha = value;
        break;
    case D3DRS_DESTBLENDALPHA:
        render_.destinationBlendAlpha = value;
        break;
    case D3DRS_AMBIENT:
        render_.ambient = value;
        break;
    case D3DRS_TEXTUREFACTOR:
        render_.textureFactor = value;
        break;
    case D3DRS_LIGHTING:
        pipeline_.lighting = value != 0;
        break;
    case D3DRS_SPECULARENABLE:
        pipeline_.specular = value != 0;
        break;
    case D3DRS_LOCALVIEWER:
        pipeline_.localViewer = value != 0;
        break;
    case D3DRS_NORMALIZENORMALS:
        pipeline_.normalizeNormals = value != 0;
        break;
    case D3DRS_COLORVERTEX:
        pipeline_.colourVertex = value != 0;
        break;
    case D3DRS_DIFFUSEMATERIALSOURCE:
        pipeline_.diffuseSource = value;
        break;
    case D3DRS_SPECULARMATERIALSOURCE:
        pipeline_.specularSource = value;
        break;
    case D3DRS_AMBIENTMATERIALSOURCE:
        pipeline_.ambientSource = value;
        break;
    case D3DRS_EMISSIVEMATERIALSOURCE:
        pipeline_.emissiveSource = value;
        break;
    default:
        // Fill mode (solid only), clip planes, multisample antialiasing, dithering,
        // the stencil test (never used) and the blend operation (add only) need
        // nothing here.
        break;
    }
}

// All of these values are part of the program key, so a new combination means a new program at the
// next draw.
void DeviceCore::SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= kTextureStages)
        return;
    TextureStageState& s = pipeline_.stages[stage];
    switch (type) {
    case D3DTSS_COLOROP:
        s.colourOp = value;
        break;
    case D3DTSS_COLORARG1:
        s.colourArg1 = value;
        break;
    case D3DTSS_COLORARG2:
        s.colourArg2 = value;
        break;
    case D3DTSS_ALPHAOP:
        s.alphaOp = value;
        break;
    case D3DTSS_ALPHAARG1:
        s.alphaArg1 = value;
        break;
    case D3DTSS_ALPHAARG2:
        s.alphaArg2 = value;
        break;
    case D3DTSS_TEXCOORDINDEX:
        s.texCoordIndex = value;
        break;
    default:
        break;
    }
}

void DeviceCore::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= kTextureStages)
        return;
    DeviceSamplerState& s = samplerStates_[sampler];
    switch (type) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case D3DSAMP_ADDRESSW:
        // The three address states have consecutive values, so U, V and W map to 0, 1 and 2.
        s.address[type - D3DSAMP_ADDRESSU] = value;
        break;
    case D3DSAMP_MAGFILTER:
        s.magFilter = value;
        break;
    case D3DSAMP_MINFILTER:
        s.minFilter = value;
        break;
    case D3DSAMP_MIPFILTER:
        s.mipFilter = value;
        break;
    default:
        break;
    }
}

// Makes the render target and the depth buffer the place that GL draws to, through one framebuffer
// whose attachments are renewed only after a change.
void DeviceCore::BindDrawTarget()
{
    // Comes before the bind below, since the conversion binds a framebuffer of its own.
    if (renderTarget_ != nullptr && renderTarget_->picture != nullptr)
        ConvertPicture(*renderTarget_);
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    if (!drawTargetDirty_)
        return;
    drawTargetDirty_ = false;
    if (renderTarget_ != nullptr)
        Attach(*renderTarget_);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    // GL needs equal sample counts for a complete framebuffer, and the depth buffer must cover the
    // target: 1024 x 768 serves an 800 x 600 target, 640 x 480 does not. One that does not fit is
    // left off, and drawing goes on without depth.
    const bool depthFits = depth_ != nullptr && renderTarget_ != nullptr && depth_->width >= renderTarget_->width
        && depth_->height >= renderTarget_->height && depth_->samples == renderTarget_->samples;
    if (depthFits)
        Attach(*depth_);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    // Clear and ApplyRenderStates go by this, not by depth_.
    hasDepth_ = depthFits;
}

void DeviceCore::ApplyViewport()
{
    // Rows are stored top first, so Direct3D's Y counted from the top goes to GL unchanged.
    glViewport(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y), static_cast<GLsizei>(viewport_.Width),
               static_cast<GLsizei>(viewport_.Height));
    glDepthRangef(viewport_.MinZ, viewport_.MaxZ);
}

// Clears the given rectangles, or the whole viewport when there are none. Everything is confined
// to the viewport, as in Direct3D.
void DeviceCore::Clear(std::vector<D3DRECT> rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil)
{
    if (renderTarget_ == nullptr)
        return;
    // Also brings hasDepth_ up to date, which the depth and stencil tests below read.
    BindDrawTarget();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        float rgba[4];
        ColourOf(colour, rgba);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_ZBUFFER) && hasDepth_) {
        glClearDepthf(z);
        // glClear obeys the depth mask, and an earlier draw without depth writes may have turned
        // it off.
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_STENCIL) && hasDepth_) {
        glClearStencil(static_cast<GLint>(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    const LONG vx = static_cast<LONG>(viewport_.X), vy = static_cast<LONG>(viewport_.Y);
    const D3DRECT whole{vx, vy, vx + static_cast<LONG>(viewport_.Width), vy + static_cast<LONG>(viewport_.Height)};
    if (rects.empty())
        rects.push_back(whole);
    // The GL viewport does not limit glClear; only the scissor rectangle does.
    glEnable(GL_SCISSOR_TEST);
    for (const D3DRECT& rect : rects) {
        // With a viewport at (100, 50) of 200 x 100, the rectangle (0, 0)-(150, 400) shrinks to
        // (100, 50)-(150, 150).
        const LONG left = std::max(rect.x1, whole.x1), top = std::max(rect.y1, whole.y1);
        const LONG right = std::min(rect.x2, whole.x2), bottom = std::min(rect.y2, whole.y2);
        // Nothing is left inside the viewport, and a negative scissor size would be a GL error.
        if (left >= right || top >= bottom)
            continue;
        glScissor(left, top, right - left, bottom - top);
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
}

// Fills a rectangle of any colour store, whatever the current target and viewport are. If the
// store stands for a picture, FramebufferOf converts it first, so the pixels around the rectangle
// survive.
HRESULT DeviceCore::ColorFill(SurfaceStore& store, const RECT& rect, D3DCOLOR colour)
{
    glBindFramebuffer(GL_FRAMEBUFFER, FramebufferOf(store));
    float rgba[4];
    ColourOf(colour, rgba);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    return GlResult();
}

// Copies a rectangle of colour between two stores, stretching it where the sizes differ.
HRESULT DeviceCore::Blit(SurfaceStore& source, RECT from, SurfaceStore& target, RECT to, D3DTEXTUREFILTERTYPE filter)
{
    const auto whole = [](const RECT& rect, const SurfaceStore& store) {
        return rect.left == 0 && rect.top == 0 && rect.right == static_cast<LONG>(store.width)
            && rect.bottom == static_cast<LONG>(store.height);
    };
    // A whole picture copied to a texture of the same size is not converted at all: the target
    // shares the planes and stands for the picture too. Whatever the target held is fully
    // replaced, and a later write to it converts the picture first.
    if (source.picture != nullptr && whole(from, source) && whole(to, target) && source.width == target.width
        && source.height == target.height && target.texture != nullptr && target.samples <= 1) {
        target.picture = source.picture;
        return D3D_OK;
    }
    glGetError();
    std::shared_ptr<SurfaceStore> resolved;
    SurfaceStore* read = &source;
    const bool sameSize = from.right - from.left == to.right - to.left && from.bottom - from.top == to.bottom - to.top;
    if (source.samples > 1 && !sameSize) {
        resolved = NewStore(source.width, source.height, source.format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
        if (FAILED(MakeRenderbuffer(*resolved)))
            return D3DERR_OUTOFVIDEOMEMORY;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, FramebufferOf(source));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, FramebufferOf(*resolved));
        glBlitFramebuffer(0, 0, static_cast<GLint>(source.width), static_cast<GLint>(source.height), 0, 0,
                          static_cast<GLint>(source.width), static_cast<GLint>(source.height), GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        read = resolved.get();
    }
    // Both framebuffers are fetched before either is bound, since making one changes both
    // bindings. Fetching also converts a target's picture, so what lies outside the rectangle is
    // kept.
    const GLuint readFramebuffer = FramebufferOf(*read);
    const GLuint drawFramebuffer = FramebufferOf(target);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
    // Linear filtering matters only for a stretch; at equal size the nearest pixel is the exact
    // copy.
    glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom,
                      GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR && sameSize == false ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drawTargetDirty_ = true;
    return GlResult();
}

// Reads a whole colour store back into the target's memory as ARGB words. The target must not hold
// more pixels than the source has.
HRESULT DeviceCore::ReadPixels(SurfaceStore& source, SurfaceStore& target)
{
    SurfaceStore* read = &source;
    std::shared_ptr<SurfaceStore> resolved;
    // glReadPixels cannot read a multisampled framebuffer, so the samples are first resolved into
    // a plain buffer of the same size.
    if (source.samples > 1) {
        resolved = NewStore(source.width, source.height, source.format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
        const RECT all{0, 0, static_cast<LONG>(source.width), static_cast<LONG>(source.height)};
        if (FAILED(MakeRenderbuffer(*resolved)) || FAILED(Blit(source, all, *resolved, all, D3DTEXF_NONE)))
            return D3DERR_INVALIDCALL;
        read = resolved.get();
    }
    std::vector<std::uint8_t> bytes(static_cast<size_t>(source.width) * source.height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, FramebufferOf(*read));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, static_cast<GLsizei>(source.width), static_cast<GLsizei>(source.height), GL_RGBA,
                 GL_UNSIGNED_BYTE, bytes.data());
    drawTargetDirty_ = true;
    // GL delivers separate R, G, B, A bytes, which are turned into the words that Direct3D callers
    // expect.
    FromGlBytes(bytes.data(), target.pixels.size(), source.format == D3DFMT_X8R8G8B8, target.pixels.data());
    return GlResult();
}

// Draws a rectangle of a planar picture into the target as colour. The converter is made on first
// use, when the GL context is sure to be there, and the destructor drops it before the context.
HRESULT DeviceCore::ConvertPlanar(const SurfaceStore& source, RECT from, SurfaceStore& target, RECT to,
                                  D3DTEXTUREFILTERTYPE filter)
{
    if (planar_ == nullptr)
        planar_ = std::make_unique<PlanarConverter>();
    return planar_->Convert(source, from, FramebufferOf(target), to, filter == D3DTEXF_LINEAR);
}

// Finds the program for the current state or builds it. What the stages have bound is written into
// pipeline_ first, because it is part of the key and of the program texts, and SetUniforms and
// ApplySamplers run after it.
const GlProgram& DeviceCore::ProgramFor()
{
    for (int i = 0; i < kTextureStages; ++i) {
        pipeline_.textureBound[i] = textures_[i] != nullptr;
        const SurfaceStore* picture = textures_[i] != nullptr ? textures_[i]->picture.get() : nullptr;
        // Two planes mean that both chroma channels share the second one; otherwise each has its
        // own plane.
        pipeline_.planarStages[i] = picture == nullptr ? PlanarSampling::Colour
            : picture->planes.size() == 2              ? PlanarSampling::Interleaved
                                                       : PlanarSampling::Separate;
    }
    const std::string key = ProgramKey(pipeline_);
    // A program that failed to link is found here as well, with id 0, so it is not built again for
    // each draw.
    auto found = programs_.find(key);
    if (found != programs_.end())
        return found->second;
    const std::string vertex = VertexProgramSource(pipeline_);
    const std::string fragment = FragmentProgramSource(pipeline_);
    GlProgram program;
    program.id = Link(vertex, fragment);
    // A uniform that the program does not use gives -1, and GL ignores values sent there. The
    // program variants can therefore all be treated alike.
    auto location = [&](const char* name) { return glGetUniformLocation(program.id, name); };
    program.worldView = location("uWorldView");
    program.projection = location("uProjection");
    program.pixelCentre = location("uPixelCentre");
    program.materialDiffuse = location("uMaterialDiffuse");
    program.materialAmbient = location("uMaterialAmbient");
    program.materialSpecular = location("uMaterialSpecular");
    program.materialEmissive = location("uMaterialEmissive");
    program.materialPower = location("uMaterialPower");
    program.ambient = location("uAmbient");
    program.textureFactor = location("uTextureFactor");
    program.constants = location("uConstant");
    program.lightPosition = location("uLightPosition");
    program.lightDirection = location("uLightDirection");
    program.lightDiffuse = location("uLightDiffuse");
    program.lightSpecular = location("uLightSpecular");
    program.lightAmbient = location("uLightAmbient");
    program.lightRange = location("uLightRange");
    // Sampler units belong to the program and never change, so they are set once here, which needs
    // the program in use.
    glUseProgram(program.id);
    for (int i = 0; i < kTextureStages; ++i) {
        const std::string n = std::to_string(i);
        glUniform1i(location(("uSampler" + n).c_str()), i);
        if (pipeline_.planarStages[i] == PlanarSampling::Colour)
            continue;
        // Each planar stage takes two more units for its chroma, the same ones that ApplySamplers
        // binds.
        glUniform1i(location(("uChromaA" + n).c_str()), FirstChromaUnit(i));
        glUniform1i(location(("uChromaB" + n).c_str()), FirstChromaUnit(i) + 1);
        GlProgram::PlanarUniforms& planar = program.planar[i];
        planar.red = location(("uYuvRed" + n).c_str());
        planar.green = location(("uYuvGreen" + n).c_str());
        planar.blue = location(("uYuvBlue" + n).c_str());
        planar.offset = location(("uYuvOffset" + n).c_str());
        planar.chromaScale = location(("uChromaScale" + n).c_str());
    }
    return programs_.emplace(key, program).first->second;
}

// Does not look at the compile status: a shader that failed to compile makes the link fail, which
// Link reports.
GLuint DeviceCore::Compile(GLenum type, const std::string& source)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// Returns 0 when the program cannot be linked, and Draw then draws nothing.
GLuint DeviceCore::Link(const std::string& vertex, const std::string& fragment)
{
    const GLuint program = glCreateProgram();
    const GLuint vertexShader = Compile(GL_VERTEX_SHADER, vertex);
    const GLuint fragmentShader = Compile(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    // GL keeps an attached shader until its program goes, so these only give up the names.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Sends all values that may change between draws without a new program. The program must be in
// use, and pipeline_ must be as ProgramFor left it.
void DeviceCore::SetUniforms(const GlProgram& program)
{
    D3DMATRIX worldView;
    // Direct3D multiplies row vectors, so the world matrix comes first. Its row order in memory is
    // the column order GL expects for column vectors, which is why nothing is transposed.
    D3DXMatrixMultiply(&worldView, &world_, &view_);
    glUniformMatrix4fv(program.worldView, 1, GL_FALSE, &worldView.m[0][0]);
    glUniformMatrix4fv(program.projection, 1, GL_FALSE, &projection_.m[0][0]);
    // Half a pixel in clip units: the viewport spans 2 units, so at 800 pixels one pixel is 0.0025
    // and this is 0.00125. An empty viewport gives 0 instead of a division by zero.
    const float pixel[2] = {viewport_.Width ? 1.0f / static_cast<float>(viewport_.Width) : 0.0f,
                            viewport_.Height ? 1.0f / static_cast<float>(viewport_.Height) : 0.0f};
    glUniform2fv(program.pixelCentre, 1, pixel);
    glUniform4fv(program.materialDiffuse, 1, &material_.Diffuse.r);
    glUniform4fv(program.materialAmbient, 1, &material_.Ambient.r);
    glUniform4fv(program.materialSpecular, 1, &material_.Specular.r);
    glUniform4fv(program.materialEmissive, 1, &material_.Emissive.r);
    glUniform1f(program.materialPower, material_.Power);
    float rgba[4];
    ColourOf(render_.ambient, rgba);
    glUniform4fv(program.ambient, 1, rgba);
    ColourOf(render_.textureFactor, rgba);
    glUniform4fv(program.textureFactor, 1, rgba);
    glUniform4fv(program.constants, 8, &constants_[0][0]);
    float positions[kMaxLights][3], directions[kMaxLights][3], diffuse[kMaxLights][4], specular[kMaxLights][4],
        ambient[kMaxLights][4], range[kMaxLights][4];
    for (int i = 0; i < kMaxLights; ++i) {
        // Lights are given in world space and lit in camera space.
        const D3DLIGHT9& light = pipeline_.lights[i];
        const D3DVECTOR& p = light.Position;
        const D3DVECTOR& d = light.Direction;
        for (int c = 0; c < 3; ++c) {
            // A row vector times the view matrix. Row 3 is the translation, which moves positions
            // but not directions: with a translation of (0, 0, 3), a light at z 5 goes to z 8.
            positions[i][c] = p.x * view_.m[0][c] + p.y * view_.m[1][c] + p.z * view_.m[2][c] + view_.m[3][c];
            directions[i][c] = d.x * view_.m[0][c] + d.y * view_.m[1][c] + d.z * view_.m[2][c];
        }
        std::memcpy(diffuse[i], &light.Diffuse, sizeof diffuse[i]);
        std::memcpy(specular[i], &light.Specular, sizeof specular[i]);
        std::memcpy(ambient[i], &light.Ambient, sizeof ambient[i]);
        // Range and the three attenuation factors travel together in one vector.
        range[i][0] = light.Range;
        range[i][1] = light.Attenuation0;
        range[i][2] = light.Attenuation1;
        range[i][3] = light.Attenuation2;
    }
    glUniform3fv(program.lightPosition, kMaxLights, &positions[0][0]);
    glUniform3fv(program.lightDirection, kMaxLights, &directions[0][0]);
    glUniform4fv(program.lightDiffuse, kMaxLights, &diffuse[0][0]);
    glUniform4fv(program.lightSpecular, kMaxLights, &specular[0][0]);
    glUniform4fv(program.lightAmbient, kMaxLights, &ambient[0][0]);
    glUniform4fv(program.lightRange, kMaxLights, &range[0][0]);
    for (int i = 0; i < kTextureStages; ++i) {
        if (pipeline_.planarStages[i] == PlanarSampling::Colour)
            continue;
        // ProgramFor marks a stage as planar only if it has a picture, so both pointers are set
        // here.
        const PlanarMatrix matrix = PlanarMatrixOf(*textures_[i]->picture);
        const GlProgram::PlanarUniforms& planar = program.planar[i];
        glUniform3fv(planar.red, 1, matrix.red);
        glUniform3fv(planar.green, 1, matrix.green);
        glUniform3fv(planar.blue, 1, matrix.blue);
        glUniform3fv(planar.offset, 1, matrix.offset);
        glUniform2fv(planar.chromaScale, 1, matrix.chromaScale);
    }
}

// Binds each stage's texture and sampler. Texture bindings left by uploads are overwritten here,
// so other methods need not restore them.
void DeviceCore::ApplySamplers()
{
    for (int i = 0; i < kTextureStages; ++i) {
        // A level that stands for a planar picture is sampled from its planes: Y here,
        // chroma at the stage's chroma units with the stage's sampler.
        const SurfaceStore* picture = textures_[i] != nullptr ? textures_[i]->picture.get() : nullptr;
        if (picture != nullptr) {
            // The index is capped at the last plane. With two planes both chroma units get plane
            // 1; with three they get planes 1 and 2.
            for (size_t plane = 1; plane < 3; ++plane) {
                const GLuint unit = static_cast<GLuint>(FirstChromaUnit(i)) + static_cast<GLuint>(plane - 1);
                glActiveTexture(GL_TEXTURE0 + unit);
                glBindTexture(GL_TEXTURE_2D, picture->planes[std::min(plane, picture->planes.size() - 1)]->name);
                glBindSampler(unit, samplers_[i]);
            }
        }
        glActiveTexture(GL_TEXTURE0 + i);
        // An empty stage binds texture 0, so nothing from an earlier draw stays visible.
        glBindTexture(GL_TEXTURE_2D,
                      picture != nullptr            ? picture->planes[0]->name
                          : textures_[i] != nullptr ? textures_[i]->texture->name
                                                    : 0);
        const DeviceSamplerState& s = samplerStates_[i];
        const GLenum wraps[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
        // Any address mode other than wrap clamps to the edge.
        for (int a = 0; a < 3; ++a)
            glSamplerParameteri(samplers_[i], wraps[a],
                                s.address[a] == D3DTADDRESS_WRAP ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        // GL joins the filter within a level and the one between levels in a single value: linear
        // with a point mip filter is GL_LINEAR_MIPMAP_NEAREST. Without a mip filter only the base
        // level is sampled.
        const bool linear = s.minFilter == D3DTEXF_LINEAR;
        GLint minify = linear ? GL_LINEAR : GL_NEAREST;
        if (s.mipFilter == D3DTEXF_POINT)
            minify = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (s.mipFilter == D3DTEXF_LINEAR)
            minify = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MIN_FILTER, minify);
        glSamplerParameteri(samplers_[i], GL_TEXTURE_MAG_FILTER,
                            s.magFilter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        glBindSampler(static_cast<GLuint>(i), samplers_[i]);
    }
}

// Turns the recorded states into GL state. It relies on hasDepth_, so BindDrawTarget has to run
// before it.
void DeviceCore::ApplyRenderStates()
{
    if (render_.cull == D3DCULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        // The mirrored rows turn Direct3D's clockwise into GL's counter-clockwise.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        // D3DCULL_CCW removes what Direct3D sees as counter-clockwise. Mirrored, those triangles
        // are clockwise and so GL's back faces.
        glCullFace(render_.cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
    }
    if (render_.blend) {
        glEnable(GL_BLEND);
        // Without separate alpha blending the colour factors apply to alpha as well.
        const DWORD sourceAlpha = render_.separateAlpha ? render_.sourceBlendAlpha : render_.sourceBlend;
        const DWORD destinationAlpha = render_.separateAlpha ? render_.destinationBlendAlpha : render_.destinationBlend;
        glBlendFuncSeparate(GlBlend(render_.sourceBlend), GlBlend(render_.destinationBlend), GlBlend(sourceAlpha),
                            GlBlend(destinationAlpha));
    } else {
        glDisable(GL_BLEND);
    }
    // With the depth test disabled GL writes no depth either, so the depth mask needs no care in
    // the other branch.
    if (render_.zEnable && hasDepth_) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(render_.zWrite ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

// Draws from vertices and indices in memory, which are uploaded anew for each call. An empty index
// list means that the vertices are drawn in order, and vertexCount counts only then.
void DeviceCore::Draw(D3DPRIMITIVETYPE type, const std::vector<std::uint8_t>& vertices, UINT stride, UINT vertexCount,
                      const std::vector<std::uint8_t>& indices, bool wideIndices, UINT indexCount)
{
    if (renderTarget_ == nullptr)
        return;
    // First, so that a target that stood for a planar picture is converted before the
    // program is chosen by what the stages sample.
    BindDrawTarget();
    const VertexLayout layout = LayoutOfFvf(pipeline_.fvf);
    const GlProgram& program = ProgramFor();
    if (program.id == 0)
        return;
    ApplyViewport();
    ApplyRenderStates();
    ApplySamplers();
    glUseProgram(program.id);
    SetUniforms(program);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size()), vertices.data(), GL_STREAM_DRAW);
    // With a buffer bound, GL takes the pointer argument as a byte offset into that buffer.
    const auto offset = [](int bytes) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bytes)); };
    const GLsizei step = static_cast<GLsizei>(stride);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, step, offset(0));
    // Attribute 0 is the position, 1 the normal, 2 diffuse, 3 specular, and 4 to 11 are the
    // texture coordinate sets. An absent component has a negative offset, and its array is
    // switched off so that an earlier draw's pointer is not read.
    const int optional[3][2] = {{1, layout.normalOffset}, {2, layout.diffuseOffset}, {3, layout.specularOffset}};
    for (const auto& [index, at] : optional) {
        if (at < 0) {
            glDisableVertexAttribArray(static_cast<GLuint>(index));
            continue;
        }
        glEnableVertexAttribArray(static_cast<GLuint>(index));
        // Normals are three floats. Colours are four bytes scaled to 0 to 1 and arrive in memory
        // order, which for a little-endian D3DCOLOR is blue first.
        if (index == 1)
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, step, offset(at));
        else
            glVertexAttribPointer(static_cast<GLuint>(index), 4, GL_UNSIGNED_BYTE, GL_TRUE, step, offset(at));
    }
    // Each set is two floats: with texCoordOffset 24, set 1 is read at 24 + 8 = 32.
    for (int i = 0; i < 8; ++i) {
        const GLuint index = static_cast<GLuint>(4 + i);
        if (i >= layout.texCoordCount) {
            glDisableVertexAttribArray(index);
            continue;
        }
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, 2, GL_FLOAT, GL_FALSE, step, offset(layout.texCoordOffset + 8 * i));
    }
    if (indices.empty()) {
        glDrawArrays(GlPrimitive(type), 0, static_cast<GLsizei>(vertexCount));
    } else {
        // With an index buffer bound, the null pointer passed to glDrawElements means its start.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size()), indices.data(), GL_STREAM_DRAW);
        glDrawElements(GlPrimitive(type), static_cast<GLsizei>(indexCount),
                       wideIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
    }
}
