/*
 * Supplies page tests with images, rendered frames and the results of scripts. The image helpers
 * draw with cairo on a bitmap and return the PNG bytes, or an empty string on failure. The harness
 * helpers render until a condition holds, empty a property bag that scripts filled, or look up a
 * control on the current page. The rest registers the local address under the product's registry
 * key and searches the requests a test server recorded.
 */
#include "LumaroControls/PageTestHelpers.h"

#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "common/Settings.h"
#include "idl/LumaroPropertyBag.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/registry/RegistryKey.h"
#include "platform/text/Utf.h"

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace controls_test {

namespace {

// Splits an ARGB value into the fractions cairo takes: 0x80FF0000 gives red 1.0, green and blue 0
// and alpha 128/255. The colour is passed unpremultiplied, as cairo_set_source_rgba expects.
void SetColour(cairo_t* paint, std::uint32_t argb)
{
    const auto channel = [argb](int shift) { return ((argb >> shift) & 0xFF) / 255.0; };
    cairo_set_source_rgba(paint, channel(16), channel(8), channel(0), channel(24));
}

// A PNG of width x height pixels that paint draws.
std::string PaintedPng(int width, int height, const std::function<void(cairo_t*)>& draw)
{
    std::unique_ptr<Bitmap> bitmap;
    std::vector<std::uint8_t> bytes;
    if (FAILED(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap)))
        return {};
    cairo_t* paint = cairo_create(bitmap->Surface());
    // SOURCE replaces pixels where the default operator would blend. A translucent colour keeps
    // its own alpha, and a later shape fully covers the one below.
    cairo_set_operator(paint, CAIRO_OPERATOR_SOURCE);
    draw(paint);
    cairo_destroy(paint);
    // PNG data contains zero bytes, so the string is built from the range and not from a C string.
    return SUCCEEDED(EncodePng(bitmap->Surface(), &bytes)) ? std::string(bytes.begin(), bytes.end()) : std::string();
}

} // namespace

std::string SolidPng(int width, int height, std::uint32_t argb)
{
    return PaintedPng(width, height, [argb](cairo_t* paint) {
        SetColour(paint, argb);
        cairo_paint(paint);
    });
}

// Draws a three by three grid of squares. With a slice of 4 the image is 12x12, the corners start
// at 0 and 8, and the centre covers 4 to 8. The edge colour goes first over everything and remains
// where nothing is painted later.
std::string FramePng(int slice, std::uint32_t corner, std::uint32_t edge, std::uint32_t centre)
{
    return PaintedPng(3 * slice, 3 * slice, [=](cairo_t* paint) {
        SetColour(paint, edge);
        cairo_paint(paint);
        SetColour(paint, corner);
        for (const int x : {0, 2 * slice})
            for (const int y : {0, 2 * slice})
                cairo_rectangle(paint, x, y, slice, slice);
        // Fills the four corner rectangles as one path and clears it, so the centre starts a new
        // path.
        cairo_fill(paint);
        SetColour(paint, centre);
        cairo_rectangle(paint, slice, slice, slice, slice);
        cairo_fill(paint);
    });
}

// Joins the bag's values with "|" and empties it, so the next call sees only newer entries. "a", a
// number and "b" give "a|?|b". A bag that can't be had gives an empty string, just as an empty bag
// does.
std::string TakeScriptLog(page_harness::PageHarness& harness, const wchar_t* bagName)
{
    std::string joined;
    harness.Run([&] {
        ComPtr<ILumaroPropertyBag> bag;
        if (FAILED(harness.Engine().Script().GetPropertyBag(Bstr(bagName).Get(), &bag)) || !bag)
            return;
        LONG count = 0;
        bag->Count(&count);
        for (LONG index = 0; index < count; ++index) {
            Variant value;
            bag->GetProperty(index, &value);
            joined += (index ? "|" : "") + WideToUtf8(value.vt == VT_BSTR ? BstrView(value.bstrVal) : L"?");
        }
        bag->RemoveAll();
    });
    return joined;
}

int Unexpected(int code, const std::string& step, const std::string& logged)
{
    std::fprintf(stderr, "%s: %s\n", step.c_str(), logged.c_str());
    return d3d_test::Failed(code, step.c_str());
}

// Renders at least one frame and goes on for up to 30 seconds. After a timeout the last frame is
// returned although shown never accepted it, so callers must check the pixels themselves. An empty
// result means a frame of the wrong size.
std::vector<std::uint32_t> RenderUntil(page_harness::PageHarness& harness,
                                       const std::function<bool(const std::vector<std::uint32_t>&)>& shown)
{
    std::vector<std::uint32_t> pixels;
    // The cast comes before the multiplication, so the product is computed in size_t and not in
    // int.
    const auto size = static_cast<std::size_t>(harness.Width()) * harness.Height();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        harness.Tick(66);
        pixels = harness.Render();
        // The size is tested first, so shown only ever gets a complete frame and may index it by
        // width and height.
        if (pixels.size() != size || shown(pixels))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return pixels.size() == size ? pixels : std::vector<std::uint32_t>();
}

// Returns null both when no page is current, which a negative index signals, and when the page has
// no control of that id.
ComPtr<ILumaroControl> CurrentPageControl(OsdEngine& engine, const wchar_t* id)
{
    const int current = engine.Pages().CurrentIndex();
    Page* page = current >= 0 ? engine.Pages().StackEntry(current)->page : nullptr;
    ComPtr<ILumaroControl> control;
    if (!page || FAILED(page->GetControl(id, &control)))
        return nullptr;
    return control;
}

bool TrustLocalServer()
{
    RegistryKey key;
    const std::wstring path = std::wstring(Settings::ProductKey) + L"\\TrustedHosts";
    // An existing key is opened, so repeated calls work. The value is written only if the key was
    // obtained, and writing under HKEY_LOCAL_MACHINE needs the rights to do so.
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, key.Put(), nullptr)
        == ERROR_SUCCESS
        && RegSetValueExW(key.Get(), L"127.0.0.1", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t))
        == ERROR_SUCCESS;
}

bool Requested(const test_support::TestHttpServer& server, const std::string& path)
{
    // Compares the whole target, so a path that is only the beginning of a requested one does not
    // count.
    for (const test_support::RecordedRequest& request : server.Requests())
        if (request.Target() == path)
            return true;
    return false;
}

} // namespace controls_test
