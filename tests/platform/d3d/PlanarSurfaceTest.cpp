// The planar video surfaces (YV12, NV12): their locked layout, which formats and
// pools the layer takes, and pictures of known colours converted into an RGB
// target by StretchRect and read back, or drawn from a texture level that stands
// for them. Device cases run in a child each.
#include "DeviceTestHelpers.h"

#include "platform/d3d/PlanarFormats.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace d3d_test;

// Pure arithmetic on format and size, so this case needs neither a device nor a child process.
TEST(PlanarSurfaceTest, LayoutPutsTheChromaPlanesAfterTheLumaRows)
{
    struct Row {
        D3DFORMAT format;
        UINT width, height;
        UINT pitch, chromaWidth, chromaHeight, chromaPitch;
        size_t uOffset, vOffset, bytes;
    };
    // For YV12 at 5 x 3 the pitch rounds up to 16, so luma takes 48 bytes. Chroma rounds up to 3 x
    // 2 with a pitch of 8: V starts at 48, U at 48 + 16 = 64, and the end is 80. NV12 has one
    // shared chroma plane, so both offsets are 48 and its two rows of 16 also end at 80.
    const Row rows[] = {
        {D3DFMT_YV12, 5, 3, 16, 3, 2, 8, 64, 48, 80},
        {D3DFMT_NV12, 5, 3, 16, 3, 2, 16, 48, 48, 80},
        {D3DFMT_NV12, 33, 1, 48, 17, 1, 48, 48, 48, 96},
        {D3DFMT_YV12, 1920, 1080, 1920, 960, 540, 960, 2592000, 2073600, 3110400},
    };
    for (const Row& row : rows) {
        const PlanarLayout layout = PlanarLayoutOf(row.format, row.width, row.height);
        EXPECT_EQ(layout.pitch, row.pitch) << row.width;
        EXPECT_EQ(layout.chromaWidth, row.chromaWidth) << row.width;
        EXPECT_EQ(layout.chromaHeight, row.chromaHeight) << row.width;
        EXPECT_EQ(layout.chromaPitch, row.chromaPitch) << row.width;
        EXPECT_EQ(layout.uOffset, row.uOffset) << row.width;
        EXPECT_EQ(layout.vOffset, row.vOffset) << row.width;
        EXPECT_EQ(layout.bytes, row.bytes) << row.width;
        EXPECT_EQ(layout.interleaved, row.format == D3DFMT_NV12);
    }
    // The matrix is chosen by picture size. These two sizes lie on either side of the switch, and
    // the stretching test at the end relies on the same pair.
    EXPECT_FALSE(UsesBt709(720, 576));
    EXPECT_TRUE(UsesBt709(1280, 720));
    EXPECT_FALSE(IsPlanarFormat(D3DFMT_X8R8G8B8));
}

TEST(PlanarSurfaceTest, PlainSurfacesOnlyAndLockedWhole)
{
    EXPECT_EQ(
        RunChild([] {
            TestDevice test;
            if (!MakeTestDevice(8, 8, &test))
                return Failed(10, "device");
            IDirect3DDevice9* device = test.device.Get();
            struct FormatRow {
                D3DFORMAT format;
                DWORD usage;
                D3DRESOURCETYPE type;
                HRESULT expected;
            };
            // The same formats pass or fail by what they are asked for: a plain surface is
            // offered, a texture or a render target is not.
            const FormatRow formats[] = {
                {D3DFMT_YV12, 0, D3DRTYPE_SURFACE, D3D_OK},
                {D3DFMT_NV12, 0, D3DRTYPE_SURFACE, D3D_OK},
                {D3DFMT_YV12, 0, D3DRTYPE_TEXTURE, D3DERR_NOTAVAILABLE},
                {D3DFMT_NV12, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DERR_NOTAVAILABLE},
            };
            for (const FormatRow& row : formats) {
                if (test.direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, row.usage, row.type,
                                                     row.format)
                    != row.expected)
                    return Failed(11, "format check");
            }
            struct PoolRow {
                D3DFORMAT format;
                D3DPOOL pool;
                HRESULT expected;
            };
            // System memory and the default pool are taken; the managed pool is an invalid call,
            // not merely an unavailable format.
            const PoolRow pools[] = {
                {D3DFMT_YV12, D3DPOOL_SYSTEMMEM, D3D_OK},
                {D3DFMT_NV12, D3DPOOL_DEFAULT, D3D_OK},
                {D3DFMT_YV12, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
            };
            for (const PoolRow& row : pools) {
                ComPtr<IDirect3DSurface9> surface;
                // Both sides are odd, so creation also goes through the rounding up of the chroma
                // size.
                if (device->CreateOffscreenPlainSurface(7, 5, row.format, row.pool, &surface, nullptr) != row.expected)
                    return Failed(12, "plain surface of the pool");
            }
            ComPtr<IDirect3DTexture9> texture;
            ComPtr<IDirect3DSurface9> target;
            // Both creations have to fail here; the target pointer is used again below for an
            // ordinary RGB target.
            if (device->CreateTexture(8, 8, 1, 0, D3DFMT_YV12, D3DPOOL_DEFAULT, &texture, nullptr) != D3DERR_INVALIDCALL
                || device->CreateRenderTarget(8, 8, D3DFMT_NV12, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr)
                    != D3DERR_INVALIDCALL)
                return Failed(13, "planar texture or target");

            // A fresh surface is black video; a part of it cannot be locked, nor filled
            // or stretched into.
            ComPtr<IDirect3DSurface9> planar;
            if (FAILED(device->CreateOffscreenPlainSurface(7, 5, D3DFMT_YV12, D3DPOOL_DEFAULT, &planar, nullptr))
                || FAILED(
                    device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr)))
                return Failed(14, "surfaces");
            const RECT part{0, 0, 2, 2};
            D3DLOCKED_RECT locked{};
            if (planar->LockRect(&locked, &part, 0) != D3DERR_INVALIDCALL)
                return Failed(15, "part lock");
            // A width of 7 rounds up to a pitch of 16, the figure that the byte offsets below are
            // built on.
            if (FAILED(planar->LockRect(&locked, nullptr, D3DLOCK_READONLY)) || locked.Pitch != 16)
                return Failed(16, "whole lock");
            const auto* bytes = static_cast<const BYTE*>(locked.pBits);
            // Black is luma 16 with both chroma values at 128. Five luma rows fill bytes 0 to 79;
            // two chroma planes of 3 rows by 8 bytes fill 80 to 127. The first and last byte of
            // each range are read, so a fill that stops short at either end is noticed.
            const bool black = bytes[0] == 16 && bytes[16 * 5 - 1] == 16 && bytes[16 * 5] == 128
                && bytes[16 * 5 + 2 * 8 * 3 - 1] == 128;
            // The bytes were compared above because the pointer holds good just while the surface
            // is locked.
            planar->UnlockRect();
            if (!black)
                return Failed(17, "black at first");
            // Conversion goes one way: a planar surface may be the source of a stretch, as the
            // next step shows, but not its destination.
            if (device->ColorFill(planar.Get(), nullptr, 0xFF000000) != D3DERR_INVALIDCALL
                || device->StretchRect(target.Get(), nullptr, planar.Get(), nullptr, D3DTEXF_NONE)
                    != D3DERR_INVALIDCALL)
                return Failed(18, "fill or stretch into a planar surface");
            if (FAILED(device->StretchRect(planar.Get(), nullptr, target.Get(), nullptr, D3DTEXF_LINEAR)))
                return Failed(19, "convert");
            const std::vector<std::uint32_t> pixels = ReadBack(device, target.Get());
            // Checks the first and last of the 64 pixels, opposite corners, so the stretch from 7
            // x 5 has to reach the whole target.
            if (pixels.empty() || !Near(pixels[0], 0xFF000000, 1) || !Near(pixels[63], 0xFF000000, 1))
                return Failed(20, "black converted");
            return 0;
        }),
        0);
}

// One colour in video terms. A picture is described by a function that returns one of these for
// each chroma sample.
struct YuvSample {
    BYTE y, u, v;
};

// Writes a picture into a locked planar surface: each pixel's colour is picked by
// the chroma sample it belongs to.
template <class Pick>
void WritePlanarPicture(D3DFORMAT format, UINT width, UINT height, const D3DLOCKED_RECT& locked, Pick pick)
{
    auto* bytes = static_cast<BYTE*>(locked.pBits);
    const size_t pitch = static_cast<size_t>(locked.Pitch);
    // Rounds up so that the last column or row of an odd size still has a chroma sample: 5 x 3
    // pixels need 3 x 2 samples.
    const UINT chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    // Halving the coordinates gives each 2 x 2 block of pixels the luma of the colour whose chroma
    // it shares. At width 5 the last pixel, x = 4, asks for sample 2, the last of three.
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            bytes[y * pitch + x] = pick(x / 2, y / 2).y;
    // Chroma follows the luma rows directly, counted in the locked pitch and not in the width.
    BYTE* chroma = bytes + pitch * height;
    for (UINT y = 0; y < chromaHeight; ++y) {
        for (UINT x = 0; x < chromaWidth; ++x) {
            const YuvSample colour = pick(x, y);
            if (format == D3DFMT_NV12) {
                // U and V alternate within a row of the full pitch, so sample x sits at bytes 2x
                // and 2x + 1.
                chroma[y * pitch + 2 * x] = colour.u;
                chroma[y * pitch + 2 * x + 1] = colour.v;
            } else {
                // V first, then U, each half the pitch.
                chroma[y * (pitch / 2) + x] = colour.v;
                // U begins after all the V rows. At 5 x 3 with a pitch of 16 that is 8 x 2 = 16
                // bytes into the chroma, or byte 64 of the surface, the offset the layout test
                // expects.
                chroma[(pitch / 2) * chromaHeight + y * (pitch / 2) + x] = colour.u;
            }
        }
    }
}

// BT.601 video-range values of pure colours.
constexpr YuvSample kYuvRed{81, 90, 240}, kYuvGreen{145, 54, 34}, kYuvBlue{41, 240, 110}, kYuvWhite{235, 128, 128};

// Whether columns `from` to `to` of the picture (`width` wide) show the colours the
// chroma samples were given: red, green over blue, white.
bool ShowsQuarters(const std::vector<std::uint32_t>& pixels, UINT width, UINT height, UINT from, UINT to)
{
    // A picture of the wrong size, an empty one included, counts as a mismatch and keeps the
    // indexing below in range.
    if (pixels.size() != static_cast<size_t>(width) * height)
        return false;
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = from; x < to; ++x) {
            // The first two rows are the top, and the first two columns counted from `from` are
            // the left; the rest belongs to the other colours. With from = 5, column 6 is still
            // left and column 7 is not.
            const bool top = y / 2 == 0, left = (x - from) / 2 == 0;
            const std::uint32_t expected = top ? (left ? 0xFFFF0000 : 0xFF00FF00) : (left ? 0xFF0000FF : 0xFFFFFFFF);
            // The tolerance leaves room for the rounding between the YUV values and RGB.
            if (!Near(pixels[y * width + x], expected, 4)) {
                std::fprintf(stderr, "pixel %u,%u is %08X\n", x, y, pixels[y * width + x]);
                return false;
            }
        }
    }
    return true;
}

// The pool is where the picture is first written, which decides whether it has to be uploaded
// before it is converted.
struct PlanarCase {
    D3DFORMAT format;
    D3DPOOL pool;
    UINT width, height;
};

// Several cases share one child and the same failure codes, so the size and format are printed
// ahead of the message to tell them apart.
int FailedCase(const PlanarCase& c, int code, const char* what)
{
    std::fprintf(stderr, "%u x %u %s: ", c.width, c.height, c.format == D3DFMT_NV12 ? "NV12" : "YV12");
    return Failed(code, what);
}

// Writes a picture of four known colours, converts it at its own size and compares the pixels.
// System-memory pictures take the longer path through UpdateSurface, and are also converted by it
// directly into a colour surface.
TEST(PlanarSurfaceTest, KnownColoursConvertIntoTheTarget)
{
    using Case = PlanarCase;
    // The odd 5 x 3 size tests the rounded-up chroma in both formats. The 6 x 2 picture has a
    // single chroma row, so just red and green appear in it.
    const Case cases[] = {
        {D3DFMT_YV12, D3DPOOL_DEFAULT, 8, 4},
        {D3DFMT_YV12, D3DPOOL_SYSTEMMEM, 5, 3},
        {D3DFMT_NV12, D3DPOOL_DEFAULT, 5, 3},
        {D3DFMT_NV12, D3DPOOL_SYSTEMMEM, 6, 2},
    };
    // One device for all the cases: a child costs a second of CI time.
    EXPECT_EQ(
        RunChild([&] {
            TestDevice test;
            if (!MakeTestDevice(8, 8, &test))
                return Failed(10, "device");
            IDirect3DDevice9* device = test.device.Get();
            for (const Case& c : cases) {
                ComPtr<IDirect3DSurface9> written, shown, target;
                if (FAILED(device->CreateOffscreenPlainSurface(c.width, c.height, c.format, c.pool, &written, nullptr))
                    || FAILED(device->CreateRenderTarget(c.width, c.height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                         FALSE, &target, nullptr)))
                    return FailedCase(c, 11, "surfaces");
                // Top-left chroma sample red, the rest of its row green; below blue and white.
                const auto pick = [](UINT x, UINT y) {
                    return y == 0 ? (x == 0 ? kYuvRed : kYuvGreen) : (x == 0 ? kYuvBlue : kYuvWhite);
                };
                D3DLOCKED_RECT locked{};
                if (FAILED(written->LockRect(&locked, nullptr, 0)))
                    return FailedCase(c, 12, "lock");
                // The writer takes the pitch from the lock, so the rows land right whatever
                // padding the surface has.
                WritePlanarPicture(c.format, c.width, c.height, locked, pick);
                if (FAILED(written->UnlockRect()))
                    return FailedCase(c, 13, "unlock");
                // A default-pool picture is stretched from directly. For system memory this
                // pointer is replaced by a second surface, while `written` keeps the original for
                // the direct update further down.
                shown = written;
                // StretchRect takes its source from the default pool, so the picture is first
                // copied there, planar to planar.
                if (c.pool == D3DPOOL_SYSTEMMEM) {
                    if (FAILED(device->CreateOffscreenPlainSurface(c.width, c.height, c.format, D3DPOOL_DEFAULT, &shown,
                                                                   nullptr))
                        || FAILED(device->UpdateSurface(written.Get(), nullptr, shown.Get(), nullptr)))
                        return FailedCase(c, 14, "update surface");
                }
                // Source and target have the same size and the filter is point, so edges between
                // the colours stay sharp enough to check each pixel.
                if (FAILED(device->StretchRect(shown.Get(), nullptr, target.Get(), nullptr, D3DTEXF_POINT)))
                    return FailedCase(c, 15, "convert");
                if (!ShowsQuarters(ReadBack(device, target.Get()), c.width, c.height, 0, c.width))
                    return FailedCase(c, 16, "colours");
                if (c.pool == D3DPOOL_SYSTEMMEM) {
                    // Straight from system memory into a target twice as wide, at its right half.
                    ComPtr<IDirect3DTexture9> wide;
                    ComPtr<IDirect3DSurface9> level;
                    // The destination is given as a point, not a rectangle: the picture keeps its
                    // size and its left edge lands at column c.width.
                    const POINT at{static_cast<LONG>(c.width), 0};
                    if (FAILED(device->CreateTexture(2 * c.width, c.height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                                     D3DPOOL_DEFAULT, &wide, nullptr))
                        || FAILED(wide->GetSurfaceLevel(0, &level))
                        || FAILED(device->ColorFill(level.Get(), nullptr, 0xFF000000))
                        || FAILED(device->UpdateSurface(written.Get(), nullptr, level.Get(), &at)))
                        return FailedCase(c, 17, "update into a colour surface");
                    const std::vector<std::uint32_t> pixels = ReadBack(device, level.Get());
                    // For a picture 5 wide, columns 5 to 9 have to show the colours. Pixels 0 and
                    // 4, the ends of the left half in the first row, have to keep the exact black
                    // of the fill.
                    if (!ShowsQuarters(pixels, 2 * c.width, c.height, c.width, 2 * c.width)
                        || !Near(pixels[0], 0xFF000000, 0) || !Near(pixels[c.width - 1], 0xFF000000, 0))
                        return FailedCase(c, 18, "colours beside the left half");
                }
            }
            return 0;
        }),
        0);
}

// A frame as the video renderer hands it on: a system-memory picture updated whole into
// a render-target texture, copied whole into the presenter's texture, then the next
// frame updated into the first. Each texture is drawn in the frame's colours straight
// from its planes, the copy keeping the frame it was given, through the fixed stage and
// through the colour-adjustment shader with its colour controls; a part written into the
// copy, or read back, meets the frame's colours around it.
TEST(PlanarSurfaceTest, AWholeFrameIsDrawnFromItsPlanesInItsColours)
{
    // 16 pixels a side give 8 x 8 chroma samples, so each colour quarter is 4 samples or 8 pixels
    // across.
    constexpr UINT kSide = 16;
    // Chroma sample quarters of the picture: red, green over blue, white; the next
    // frame's the other way round.
    const auto first = [](UINT x, UINT y) {
        return y < kSide / 4 ? (x < kSide / 4 ? kYuvRed : kYuvGreen) : (x < kSide / 4 ? kYuvBlue : kYuvWhite);
    };
    // Turns the picture by half a circle: sample (0, 0) reads (7, 7) of the first frame and
    // becomes white. All four quarters change, so a stale frame cannot pass for the new one.
    const auto second = [&](UINT x, UINT y) { return first(kSide / 2 - 1 - x, kSide / 2 - 1 - y); };
    // Listed in the order of the middles below: top left, top right, bottom left, bottom right.
    // The second frame's list is this one reversed.
    const std::uint32_t firstColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const std::uint32_t secondColours[4] = {0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    // The quarters' middle pixels, clear of the filtering across their edges.
    const UINT middles[4][2] = {{3, 3}, {12, 3}, {3, 12}, {12, 12}};
    struct Adjustment {
        float desaturation, contrast, brightness;
    };
    // The first set leaves all three controls at zero; the second moves them all at once.
    const Adjustment adjustments[] = {{0, 0, 0}, {0.5f, 0.2f, 0.1f}};
    EXPECT_EQ(
        RunChild([&] {
            TestDevice test;
            if (!MakeTestDevice(kSide, kSide, &test))
                return Failed(10, "device");
            IDirect3DDevice9* device = test.device.Get();
            ComPtr<IDirect3DPixelShader9> shader = ColourAdjustmentShader(device);
            if (!shader)
                return Failed(11, "shader");
            const std::vector<LayerVertex> quad = FullQuad();
            // Binds the texture and either the given shader or, for null, the fixed texture stage.
            // The stage states are set on each call, so a draw does not depend on what an earlier
            // one left behind.
            const auto draw = [&](IDirect3DTexture9* texture, IDirect3DPixelShader9* pixelShader) {
                device->SetTexture(0, texture);
                device->SetPixelShader(pixelShader);
                device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
                device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
                device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
                device->SetFVF(kLayerFvf);
                // Four vertices as a strip make the two triangles of the quad.
                device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(LayerVertex));
                return ReadBackBuffer(device);
            };
            // Whether the quarters show the colours, through the shader's adjustment when one is given.
            const auto shows = [&](const std::vector<std::uint32_t>& pixels, const std::uint32_t* colours,
                                   const Adjustment* adjustment) {
                for (int quarter = 0; quarter < 4; ++quarter) {
                    // The pairs are column then row, so the second quarter reads 3 * 16 + 12 =
                    // pixel 60. A picture of the wrong size yields 0 instead of an index out of
                    // range.
                    const std::uint32_t pixel =
                        pixels.size() == kSide * kSide ? pixels[middles[quarter][1] * kSide + middles[quarter][0]] : 0;
                    float t[3];
                    for (int i = 0; i < 3; ++i)
                        t[i] = static_cast<float>(Channel(colours[quarter], 16 - 8 * i)) / 255.0f;
                    // The weights add up to 1, so white keeps a grey of 1 while pure red gives
                    // 0.30.
                    const float grey = 0.30f * t[0] + 0.59f * t[1] + 0.11f * t[2];
                    for (int i = 0; i < 3; ++i) {
                        const float shown = adjustment == nullptr
                            ? t[i]
                            : AdjustedChannel(t[i], grey, adjustment->desaturation, adjustment->contrast,
                                              adjustment->brightness);
                        const long expected = std::lround(255 * shown);
                        // The expected channel is rounded to a whole step of 255 and may differ by
                        // up to 6 steps.
                        if (std::abs(Channel(pixel, 16 - 8 * i) - expected) > 6) {
                            std::fprintf(stderr, "quarter %d is %08X, channel %d expected %ld\n", quarter, pixel, i,
                                         expected);
                            return false;
                        }
                    }
                }
                return true;
            };
            for (const D3DFORMAT format : {D3DFMT_YV12, D3DFMT_NV12}) {
                // Serves as a label for failure messages; the surfaces below are created from the
                // constants themselves.
                const PlanarCase c{format, D3DPOOL_SYSTEMMEM, kSide, kSide};
                ComPtr<IDirect3DSurface9> written, renderer, presenter;
                ComPtr<IDirect3DTexture9> rendererTexture, presenterTexture;
                D3DLOCKED_RECT locked{};
                if (FAILED(
                        device->CreateOffscreenPlainSurface(kSide, kSide, format, D3DPOOL_SYSTEMMEM, &written, nullptr))
                    || FAILED(device->CreateTexture(kSide, kSide, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                                    D3DPOOL_DEFAULT, &rendererTexture, nullptr))
                    || FAILED(device->CreateTexture(kSide, kSide, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                                    D3DPOOL_DEFAULT, &presenterTexture, nullptr))
                    || FAILED(rendererTexture->GetSurfaceLevel(0, &renderer))
                    || FAILED(presenterTexture->GetSurfaceLevel(0, &presenter)))
                    return FailedCase(c, 12, "surfaces");
                // Rewrites the one system-memory surface and sends it whole to the renderer's
                // texture. The presenter's texture is not touched, which is what lets the test
                // tell the two frames apart.
                const auto update = [&](const auto& pick) {
                    if (FAILED(written->LockRect(&locked, nullptr, 0)))
                        return false;
                    WritePlanarPicture(format, kSide, kSide, locked, pick);
                    // The lock has to end before the device may read the surface in UpdateSurface.
                    written->UnlockRect();
                    return SUCCEEDED(device->UpdateSurface(written.Get(), nullptr, renderer.Get(), nullptr));
                };
                // The order matters: the copy is taken between the two updates. Afterwards the
                // presenter should hold the first frame and the renderer the second, so a copy
                // that merely followed its source would show the wrong colours.
                if (!update(first)
                    || FAILED(device->StretchRect(renderer.Get(), nullptr, presenter.Get(), nullptr, D3DTEXF_NONE))
                    || !update(second))
                    return FailedCase(c, 13, "frames");
                if (!shows(draw(presenterTexture.Get(), nullptr), firstColours, nullptr))
                    return FailedCase(c, 14, "copied frame");
                for (const Adjustment& adjustment : adjustments) {
                    // One register for each control, with the same value for red, green and blue
                    // and 0 in the fourth place.
                    const float constants[3][4] = {
                        {adjustment.desaturation, adjustment.desaturation, adjustment.desaturation, 0},
                        {adjustment.contrast, adjustment.contrast, adjustment.contrast, 0},
                        {adjustment.brightness, adjustment.brightness, adjustment.brightness, 0}};
                    // Fills registers 4 to 6, three rows of four floats, before the draw that uses
                    // them.
                    device->SetPixelShaderConstantF(4, &constants[0][0], 3);
                    if (!shows(draw(rendererTexture.Get(), shader.Get()), secondColours, &adjustment))
                        return FailedCase(c, 15, "next frame through the colour controls");
                }
                // The top left 8 x 8 pixels, exactly the red quarter of the first frame.
                const RECT corner{0, 0, kSide / 2, kSide / 2};
                if (FAILED(device->ColorFill(presenter.Get(), &corner, 0xFF000000)))
                    return FailedCase(c, 16, "fill");
                std::vector<std::uint32_t> copy = ReadBack(device, presenter.Get());
                // Looks at pixel (3, 3), the middle used for the first quarter, and wants the fill
                // colour exactly.
                if (copy.size() != kSide * kSide || !Near(copy[3 * kSide + 3], 0xFF000000, 0))
                    return FailedCase(c, 17, "filled corner");
                // The filled pixel has been checked, so red is put back in the copy in memory. The
                // same four-quarter check can then judge the three quarters that the fill should
                // have left alone.
                copy[3 * kSide + 3] = firstColours[0];
                if (!shows(copy, firstColours, nullptr))
                    return FailedCase(c, 18, "the frame around the filled corner");
            }
            return 0;
        }),
        0);
}

TEST(PlanarSurfaceTest, StretchingScalesIntoTheRectangleWithTheMatrixOfTheSize)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(8, 8, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  ComPtr<IDirect3DSurface9> target;
                  if (FAILED(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target,
                                                        nullptr)))
                      return Failed(11, "target");
                  // The same values are red in BT.709 and an orange-free dark red in BT.601.
                  const YuvSample hdRed{63, 102, 240};
                  struct Row {
                      UINT width, height;
                      std::uint32_t expected;
                  };
                  // At 720 x 576 BT.601 applies: red is about 54.7 + 1.596 x 112 = 233, or E9,
                  // green falls below 0 and is clamped, and blue is about 54.7 - 2.018 x 26 = 2.
                  // The wrong matrix would miss the expected red by 22 steps.
                  const Row rows[] = {{1280, 720, 0xFFFF0000}, {720, 576, 0xFFE90002}};
                  for (const Row& row : rows) {
                      ComPtr<IDirect3DSurface9> planar;
                      D3DLOCKED_RECT locked{};
                      if (FAILED(device->CreateOffscreenPlainSurface(row.width, row.height, D3DFMT_NV12,
                                                                     D3DPOOL_DEFAULT, &planar, nullptr))
                          || FAILED(planar->LockRect(&locked, nullptr, 0)))
                          return Failed(12, "surface");
                      // One colour throughout means that scaling and filtering cannot change the
                      // result, leaving the matrix as what decides it.
                      WritePlanarPicture(D3DFMT_NV12, row.width, row.height, locked, [&](UINT, UINT) { return hdRed; });
                      planar->UnlockRect();
                      // The background differs strongly from both expected colours, so a pixel
                      // written outside the rectangle, or missed inside it, shows up.
                      if (FAILED(device->ColorFill(target.Get(), nullptr, 0xFFFF00FF)))
                          return Failed(13, "fill");
                      const RECT from{0, 0, static_cast<LONG>(row.width), static_cast<LONG>(row.height)};
                      // Right and bottom are exclusive: columns 2 to 5 and rows 1 to 6 are
                      // covered, 24 of the 64 pixels, with a border left on all four sides.
                      const RECT to{2, 1, 6, 7};
                      if (FAILED(device->StretchRect(planar.Get(), &from, target.Get(), &to, D3DTEXF_LINEAR)))
                          return Failed(14, "convert");
                      const std::vector<std::uint32_t> pixels = ReadBack(device, target.Get());
                      if (pixels.size() != 64)
                          return Failed(15, "read back");
                      for (int y = 0; y < 8; ++y) {
                          for (int x = 0; x < 8; ++x) {
                              // Repeats the destination rectangle with the same exclusive ends, so
                              // each pixel is judged either as picture or as untouched border.
                              const bool inside = x >= 2 && x < 6 && y >= 1 && y < 7;
                              if (!Near(pixels[y * 8 + x], inside ? row.expected : 0xFFFF00FF, 3)) {
                                  std::fprintf(stderr, "%u x %u: pixel %d,%d is %08X\n", row.width, row.height, x, y,
                                               pixels[y * 8 + x]);
                                  return Failed(16, "colour or border");
                              }
                          }
                      }
                  }
                  return 0;
              }),
              0);
}

} // namespace
