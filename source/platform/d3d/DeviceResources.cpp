/*
 * Releases GL objects on their own thread and converts pixels between 32-bit ARGB words and R, G,
 * B, A bytes. The last owner may let go on another thread, so destructors hand their deletions to
 * a helper that runs or posts them.
 */
#include "platform/d3d/DeviceResources.h"

namespace {

// Deletes on the GL thread; at once when already there.
template <class Deletion>
void OnGlThread(GlThread* thread, Deletion deletion)
{
    if (thread == nullptr)
        return;
    if (thread->IsCurrent())
        deletion();
    else
        thread->Post(deletion);
}

}

GlTextureName::~GlTextureName()
{
    // Copied because a posted deletion can run after this object is gone.
    const GLuint texture = name;
    if (texture != 0)
        OnGlThread(thread, [texture] { glDeleteTextures(1, &texture); });
}

SurfaceStore::~SurfaceStore()
{
    const GLuint buffer = renderbuffer;
    const GLuint frame = framebuffer;
    if (buffer != 0 || frame != 0) {
        OnGlThread(thread, [buffer, frame] {
            if (frame != 0)
                glDeleteFramebuffers(1, &frame);
            if (buffer != 0)
                glDeleteRenderbuffers(1, &buffer);
        });
    }
}

std::vector<std::uint8_t> ToGlBytes(const std::uint32_t* words, size_t count)
{
    std::vector<std::uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const std::uint32_t word = words[i];
        // Shifting makes the result independent of the host's byte order: 0x80112233 becomes the
        // bytes 11 22 33 80.
        bytes[i * 4] = static_cast<std::uint8_t>(word >> 16);
        bytes[i * 4 + 1] = static_cast<std::uint8_t>(word >> 8);
        bytes[i * 4 + 2] = static_cast<std::uint8_t>(word);
        bytes[i * 4 + 3] = static_cast<std::uint8_t>(word >> 24);
    }
    return bytes;
}

void FromGlBytes(const std::uint8_t* bytes, size_t count, bool opaque, std::uint32_t* words)
{
    for (size_t i = 0; i < count; ++i) {
        // With opaque set the stored alpha is ignored, so 11 22 33 00 gives 0xFF112233.
        const std::uint32_t alpha = opaque ? 0xFFu : bytes[i * 4 + 3];
        words[i] = (alpha << 24) | (std::uint32_t{bytes[i * 4]} << 16) | (std::uint32_t{bytes[i * 4 + 1]} << 8)
            | bytes[i * 4 + 2];
    }
}
