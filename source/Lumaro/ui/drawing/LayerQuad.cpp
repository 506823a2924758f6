/*
 * Works out what share of a quad each clip edge cuts off, then takes the same shares from its
 * corners and from both texture ranges, so what stays visible is not rescaled.
 */
#include "Lumaro/ui/drawing/LayerQuad.h"

#include "idl/OSDScreenMode.h"

bool AppendCroppedQuad(float x0, float y0, float x1, float y1, const RECT& clip, const TextureRange& a,
                       const TextureRange& b, float z, LONG displayMode, std::vector<DrawVertex>& vertices)
{
    const float width = x1 - x0, height = y1 - y0;
    // Both sizes are divisors below.
    if (width == 0 || height == 0)
        return false;
    // With x0 = -10, x1 = 30 and a clip from 0 to 20, fl and fr are both 10 / 40 = 0.25, so a u
    // range of 0 to 1 becomes 0.25 to 0.75.
    const float fl = x0 < clip.left ? (clip.left - x0) / width : 0;
    const float fr = x1 > clip.right ? (x1 - clip.right) / width : 0;
    const float ft = y0 < clip.top ? (clip.top - y0) / height : 0;
    const float fb = y1 > clip.bottom ? (y1 - clip.bottom) / height : 0;
    // A share of 1 or more puts the whole quad beyond that edge.
    if (fl >= 1 || fr >= 1 || ft >= 1 || fb >= 1)
        return false;
    auto crop = [&](const TextureRange& r) {
        return TextureRange{r.u0 + (r.u1 - r.u0) * fl, r.v0 + (r.v1 - r.v0) * ft, r.u1 - (r.u1 - r.u0) * fr,
                            r.v1 - (r.v1 - r.v0) * fb};
    };
    const TextureRange ca = crop(a), cb = crop(b);
    const float left = x0 + width * fl, right = x1 - width * fr;
    const float top = y0 + height * ft, bottom = y1 - height * fb;
    if (displayMode == osmVMR9) {
        vertices.push_back({left, top, z, 0, ca.u0, ca.v0, cb.u0, cb.v0, 0, 0});
        vertices.push_back({right, top, z, 0, ca.u1, ca.v0, cb.u1, cb.v0, 0, 0});
        vertices.push_back({left, bottom, z, 0, ca.u0, ca.v1, cb.u0, cb.v1, 0, 0});
        vertices.push_back({right, bottom, z, 0, ca.u1, ca.v1, cb.u1, cb.v1, 0, 0});
    } else {
        vertices.push_back({left, top, z, 0, ca.u0, ca.v0, cb.u0, cb.v0, 0, 0});
        vertices.push_back({right, bottom, z, 0, ca.u1, ca.v1, cb.u1, cb.v1, 0, 0});
    }
    return true;
}
