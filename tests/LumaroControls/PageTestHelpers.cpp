#include "LumaroControls/PageTestHelpers.h"

#include "Lumaro/ui/OsdEngine.h"
#include "idl/LumaroPropertyBag.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"

#include <cairo.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace controls_test {

std::string SolidPng(int width, int height, std::uint32_t argb)
{
    std::unique_ptr<Bitmap> bitmap;
    std::vector<std::uint8_t> bytes;
    if (FAILED(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap)))
        return {};
    const auto channel = [argb](int shift) { return ((argb >> shift) & 0xFF) / 255.0; };
    cairo_t* paint = cairo_create(bitmap->Surface());
    cairo_set_operator(paint, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(paint, channel(16), channel(8), channel(0), channel(24));
    cairo_paint(paint);
    cairo_destroy(paint);
    return SUCCEEDED(EncodePng(bitmap->Surface(), &bytes)) ? std::string(bytes.begin(), bytes.end()) : std::string();
}

std::string TakeScriptLog(page_harness::PageHarness& harness, const wchar_t* bagName)
{
    std::string joined;
    harness.Run([&] {
        ComPtr<ILumaroPropertyBag> bag;
        if (FAILED(harness.Engine().GetPropertyBag(Bstr(bagName).Get(), &bag)) || !bag)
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

} // namespace controls_test
