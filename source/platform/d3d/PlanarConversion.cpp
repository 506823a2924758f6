/*
 * Puts planar YUV pictures into one texture per plane and draws them as RGB into a framebuffer.
 * PlanesOf describes the planes of a store; creation and upload both follow it, so textures and
 * bytes agree on order and size. PlanarMatrixOf turns the picture's size into the conversion's
 * numbers, and PlanarConverter draws with them, using a program picked by filtering and plane
 * layout. All of it makes GL calls or works on textures of the store's thread, so the context must
 * be current there.
 */
#include "platform/d3d/PlanarConversion.h"

#include "platform/d3d/DeviceCore.h"
#include "platform/d3d/PlanarFormats.h"

#include <algorithm>
#include <string>

namespace {

// The corners of the target come from the vertex number, so no vertex data is needed.
constexpr const char* kVertexSource = R"(#version 300 es
uniform vec4 uSourceRect;
out vec2 vCoord;
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vCoord = mix(uSourceRect.xy, uSourceRect.zw, corner);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// NEAREST picks each pixel's own samples with texelFetch, with no filtering to compute;
// INTERLEAVED reads NV12's pairs. Each choice is a program of its own, so a pixel costs
// only the fetches its layout needs.
constexpr const char* kFragmentSource = R"(
precision highp float;
uniform sampler2D uY;
uniform sampler2D uU;
uniform sampler2D uV;
uniform vec2 uChromaScale;
uniform vec3 uRed;
uniform vec3 uGreen;
uniform vec3 uBlue;
uniform vec3 uOffset;
in vec2 vCoord;
out vec4 colour;
void main()
{
#if NEAREST
    ivec2 luma = ivec2(vCoord * vec2(textureSize(uY, 0)));
    ivec2 chroma = luma / 2;
    float y = texelFetch(uY, luma, 0).r;
#if INTERLEAVED
    vec2 uv = texelFetch(uU, chroma, 0).rg;
#else
    vec2 uv = vec2(texelFetch(uU, chroma, 0).r, texelFetch(uV, chroma, 0).r);
#endif
#else
    vec2 chroma = vCoord * uChromaScale;
    float y = texture(uY, vCoord).r;
#if INTERLEAVED
    vec2 uv = texture(uU, chroma).rg;
#else
    vec2 uv = vec2(texture(uU, chroma).r, texture(uV, chroma).r);
#endif
#endif
    vec3 yuv = vec3(y, uv) - uOffset;
    colour = vec4(clamp(vec3(dot(uRed, yuv), dot(uGreen, yuv), dot(uBlue, yuv)), 0.0, 1.0), 1.0);
}
)";

// The vertex attributes the device's own draws may have left on.
constexpr GLuint kDeviceAttributes = 12;

// One plane as GL sees it: how its texture is stored and where its bytes lie in the locked
// picture.
struct Plane {
    GLenum format;
    GLenum internalFormat;
    UINT width;
    UINT height;
    // Row length in pixels of the plane's format.
    UINT rowPixels;
    // In bytes from the start of the picture.
    size_t offset;
};

// Y first, then U and V (or the pairs alone).
int PlanesOf(const SurfaceStore& store, Plane planes[3])
{
    const PlanarLayout layout = PlanarLayoutOf(store.format, store.width, store.height);
    planes[0] = {GL_RED, GL_R8, store.width, store.height, layout.pitch, 0};
    if (layout.interleaved) {
        // The pitch is in bytes and a chroma pair takes two, so a pitch of 640 is a row of 320
        // pixels.
        planes[1] = {GL_RG, GL_RG8, layout.chromaWidth, layout.chromaHeight, layout.chromaPitch / 2, layout.uOffset};
        return 2;
    }
    // The textures are in the order Y, U, V whichever chroma plane comes first in memory; the
    // offsets take care of that.
    planes[1] = {GL_RED, GL_R8, layout.chromaWidth, layout.chromaHeight, layout.chromaPitch, layout.uOffset};
    planes[2] = {GL_RED, GL_R8, layout.chromaWidth, layout.chromaHeight, layout.chromaPitch, layout.vOffset};
    return 3;
}

// The plane textures of the store's format and size, empty.
HRESULT MakeEmptyPlanes(SurfaceStore& store)
{
    // Takes away an error left by earlier calls, so that the result at the end speaks for the
    // calls below.
    glGetError();
    Plane planes[3];
    const int count = PlanesOf(store, planes);
    store.planes.clear();
    for (int i = 0; i < count; ++i) {
        GLuint name = 0;
        glGenTextures(1, &name);
        // The name gets its owner at once, so the store holds it even if a later call fails.
        store.planes.push_back(std::make_shared<GlTextureName>(store.thread, name));
        glBindTexture(GL_TEXTURE_2D, name);
        // The storage is immutable with a single level: a new size or format needs new textures,
        // while new bytes can be uploaded at any time.
        glTexStorage2D(GL_TEXTURE_2D, 1, planes[i].internalFormat, static_cast<GLsizei>(planes[i].width),
                       static_cast<GLsizei>(planes[i].height));
        // Clamped so that filtering at one edge does not mix in samples from the opposite one.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return GlResult();
}

// Bytes in the locked layout of the store's format and size into its plane textures.
HRESULT UploadBytes(const SurfaceStore& store, const std::uint8_t* bytes)
{
    glGetError();
    Plane planes[3];
    const int count = PlanesOf(store, planes);
    // The textures must have been made for this same layout; a store with none yet is refused here
    // too.
    if (static_cast<size_t>(count) != store.planes.size())
        return D3DERR_INVALIDCALL;
    // Rows of single bytes can have any length. With the default alignment of 4, a row of 6 would
    // be read as 8 and each following row would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < count; ++i) {
        glBindTexture(GL_TEXTURE_2D, store.planes[i]->name);
        // Steps over the padding between the visible width and the pitch.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(planes[i].rowPixels));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(planes[i].width),
                        static_cast<GLsizei>(planes[i].height), planes[i].format, GL_UNSIGNED_BYTE,
                        bytes + planes[i].offset);
    }
    // Back to GL's defaults, because this is state of the context and would skew other uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return GlResult();
}

} // namespace

HRESULT MakePlaneTextures(SurfaceStore& store)
{
    const HRESULT result = MakeEmptyPlanes(store);
    return FAILED(result) ? result : UploadPlanes(store);
}

HRESULT UploadPlanes(const SurfaceStore& store)
{
    return UploadBytes(store, store.planar.data());
}

// Uploads the store's bytes into a picture that nobody else holds, so a picture still waiting to
// be drawn is not overwritten. With every slot of the pool in use, the new picture stays outside
// it and lives as long as its holder. On failure *picture is left as it was.
HRESULT UploadPicture(SurfaceStore& store, std::shared_ptr<const SurfaceStore>* picture)
{
    std::shared_ptr<SurfaceStore> chosen;
    for (std::shared_ptr<SurfaceStore>& upload : store.uploads) {
        // Pictures are shared on this thread only, so a count of one stays one.
        if (upload != nullptr && upload.use_count() == 1) {
            chosen = upload;
            break;
        }
    }
    if (chosen == nullptr) {
        chosen = std::make_shared<SurfaceStore>();
        chosen->thread = store.thread;
        chosen->width = store.width;
        chosen->height = store.height;
        chosen->format = store.format;
        const HRESULT made = MakeEmptyPlanes(*chosen);
        if (FAILED(made))
            return made;
        // Goes into the first empty slot, if there is one, to be used again once its holders let
        // go.
        for (std::shared_ptr<SurfaceStore>& upload : store.uploads) {
            if (upload == nullptr) {
                upload = chosen;
                break;
            }
        }
    }
    // The bytes remain with the store; the picture has only the textures.
    const HRESULT result = UploadBytes(*chosen, store.planar.data());
    if (SUCCEEDED(result))
        *picture = std::move(chosen);
    return result;
}

// Gives the rows that turn (Y, U, V), less the offset, into red, green and blue. Only the
// picture's format and size are read, so it also serves a picture without textures.
PlanarMatrix PlanarMatrixOf(const SurfaceStore& picture)
{
    const PlanarLayout layout = PlanarLayoutOf(picture.format, picture.width, picture.height);
    const float width = static_cast<float>(picture.width);
    const float height = static_cast<float>(picture.height);
    // Video range in: Y from 16, chroma around 128, each scaled to full range.
    const bool hd = UsesBt709(picture.width, picture.height);
    // The weights of red and blue in luma, by BT.709 or BT.601; green has the rest, so the three
    // add up to 1.
    const float kr = hd ? 0.2126f : 0.299f;
    const float kb = hd ? 0.0722f : 0.114f;
    const float kg = 1.0f - kr - kb;
    // Y spans 219 steps and chroma 224. White at 235 gives (235 - 16) / 255 * 255 / 219 = 1.
    const float luma = 255.0f / 219.0f;
    const float chroma = 255.0f / 224.0f;
    // With the BT.601 weights, red is about 1.164 Y + 1.596 V and blue 1.164 Y + 2.017 U. For the
    // chroma scale, a width of 5 over 3 chroma samples gives 5 / 6, which puts the picture's right
    // edge in the middle of the third sample.
    return {{luma, 0.0f, 2.0f * (1.0f - kr) * chroma},
            {luma, -2.0f * kb * (1.0f - kb) / kg * chroma, -2.0f * kr * (1.0f - kr) / kg * chroma},
            {luma, 2.0f * (1.0f - kb) * chroma, 0.0f},
            {16.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f},
            // A chroma sample covers two luma samples; an odd size's last one covers one.
            {width / static_cast<float>(2 * layout.chromaWidth), height / static_cast<float>(2 * layout.chromaHeight)}};
}

// Deletes the programs that were built, so the context they belong to must still be current.
PlanarConverter::~PlanarConverter()
{
    for (const auto& filtering : programs_) {
        for (const Program& program : filtering) {
            if (program.id != 0)
                glDeleteProgram(program.id);
        }
    }
}

const PlanarConverter::Program* PlanarConverter::ProgramFor(bool linear, bool interleaved)
{
    // Each of the four combinations is built when first asked for and then kept. After a failed
    // link the id is still 0, so the next call tries again.
    Program& program = programs_[linear ? 1 : 0][interleaved ? 1 : 0];
    if (program.id != 0)
        return &program;
    // The version must be the very first line, so it and the two defines go before the shared
    // source. That source starts with a line break, which ends the INTERLEAVED line.
    const std::string fragment = std::string("#version 300 es\n#define NEAREST ") + (linear ? "0" : "1")
        + "\n#define INTERLEAVED " + (interleaved ? "1" : "0") + kFragmentSource;
    program.id = DeviceCore::Link(kVertexSource, fragment);
    if (program.id == 0)
        return nullptr;
    const GLuint id = program.id;
    glUseProgram(id);
    // Sampler units are kept by the program, so setting them once is enough; they match the order
    // in which Convert binds the planes.
    glUniform1i(glGetUniformLocation(id, "uY"), 0);
    glUniform1i(glGetUniformLocation(id, "uU"), 1);
    glUniform1i(glGetUniformLocation(id, "uV"), 2);
    program.sourceRect = glGetUniformLocation(id, "uSourceRect");
    // The nearest variant does not use this uniform and gets location -1, which GL ignores when it
    // is set.
    program.chromaScale = glGetUniformLocation(id, "uChromaScale");
    program.red = glGetUniformLocation(id, "uRed");
    program.green = glGetUniformLocation(id, "uGreen");
    program.blue = glGetUniformLocation(id, "uBlue");
    program.offset = glGetUniformLocation(id, "uOffset");
    return &program;
}

// Draws the rectangle from, in pixels of the source, onto the rectangle to, in pixels of the
// framebuffer, scaling as needed. The program, texture bindings and switched-off tests are left as
// set here, so the next draw has to set its own.
HRESULT PlanarConverter::Convert(const SurfaceStore& source, const RECT& from, GLuint framebuffer, const RECT& to,
                                 bool linear)
{
    glGetError();
    const PlanarLayout layout = PlanarLayoutOf(source.format, source.width, source.height);
    const Program* program = source.planes.empty() ? nullptr : ProgramFor(linear, layout.interleaved);
    if (program == nullptr)
        return D3DERR_INVALIDCALL;
    const float width = static_cast<float>(source.width);
    const float height = static_cast<float>(source.height);
    const PlanarMatrix matrix = PlanarMatrixOf(source);
    glUseProgram(program->id);
    // Pixels become fractions of the picture: a left edge of 160 in a width of 640 is 0.25.
    glUniform4f(program->sourceRect, static_cast<float>(from.left) / width, static_cast<float>(from.top) / height,
                static_cast<float>(from.right) / width, static_cast<float>(from.bottom) / height);
    glUniform2fv(program->chromaScale, 1, matrix.chromaScale);
    glUniform3fv(program->red, 1, matrix.red);
    glUniform3fv(program->green, 1, matrix.green);
    glUniform3fv(program->blue, 1, matrix.blue);
    glUniform3fv(program->offset, 1, matrix.offset);

    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    for (size_t i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        // A sampler object left on the unit would override the filter set on the texture below.
        glBindSampler(static_cast<GLuint>(i), 0);
        // NV12 has no third plane: its unit gets the pairs again, unread.
        const GlTextureName& plane = *source.planes[std::min(i, source.planes.size() - 1)];
        glBindTexture(GL_TEXTURE_2D, plane.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    glActiveTexture(GL_TEXTURE0);

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Any of these could blend, reject or crop the picture, and a masked colour channel would keep
    // its old value.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The viewport alone places the picture. Row 0 of the target takes the top row of the source,
    // so nothing is mirrored here.
    glViewport(to.left, to.top, to.right - to.left, to.bottom - to.top);
    // The draw reads no vertex arrays; one left on would still refer to the buffers of an earlier
    // draw.
    for (GLuint attribute = 0; attribute < kDeviceAttributes; ++attribute)
        glDisableVertexAttribArray(attribute);
    // Vertex numbers 0 to 3 give the corners (0, 0), (1, 0), (0, 1) and (1, 1), two triangles that
    // fill the viewport.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return GlResult();
}
