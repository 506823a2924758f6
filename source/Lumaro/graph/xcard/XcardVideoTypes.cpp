#include "Lumaro/graph/xcard/XcardVideoTypes.h"

#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"

#include <cstdlib>
#include <cstring>

namespace xcard_video {
namespace {
constexpr DWORD kRmp4 = MakeFourcc("RMP4");
// The rectangles and rates that an output header keeps of its input.
constexpr std::size_t kKeptHeaderBytes = 40;
} // namespace

const GUID kRmp4Subtype = SubtypeFromCode(kRmp4);

HRESULT CheckRmp4Output(const CMediaType& output)
{
    const VIDEOINFOHEADER* info = output.formattype == FORMAT_VideoInfo ? VideoInfoOf(output) : nullptr;
    if (!info)
        return E_INVALIDARG;
    if (output.majortype != MEDIATYPE_Video || output.subtype != kRmp4Subtype || info->bmiHeader.biCompression != kRmp4
        || info->bmiHeader.biBitCount != 24)
        return E_FAIL;
    return S_OK;
}

bool FitsEncoder(const BITMAPINFOHEADER& header)
{
    return std::llabs(static_cast<long long>(header.biWidth) * header.biHeight) <= kMaxPixels;
}

bool MakeRmp4Type(const CMediaType& input, LONG width, LONG height, std::uint32_t numerator, std::uint32_t denominator,
                  CMediaType* output)
{
    VIDEOINFOHEADER header{};
    // Both video headers start with the rectangles and the rates.
    if (input.Format() && input.FormatLength() >= kKeptHeaderBytes)
        std::memcpy(&header, input.Format(), kKeptHeaderBytes);
    header.AvgTimePerFrame = numerator == 0 ? 0 : 10000000LL * denominator / numerator;
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 24;
    header.bmiHeader.biCompression = kRmp4;
    header.bmiHeader.biSizeImage = static_cast<DWORD>(std::llabs(static_cast<long long>(width) * height) * 3);

    CMediaType type(MEDIATYPE_Video);
    type.SetSubtype(kRmp4Subtype);
    type.SetFormatType(FORMAT_VideoInfo);
    if (!type.SetFormat(reinterpret_cast<const BYTE*>(&header), sizeof(header)))
        return false;
    type.SetSampleSize(header.bmiHeader.biSizeImage);
    // Coded frames vary in length; the sample size is the largest picture's.
    type.SetVariableSize();
    *output = type;
    return true;
}
HRESULT SetOutputBuffer(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, LONG frameSize)
{
    request->cBuffers = 1;
    request->cbBuffer = frameSize + 2048;
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}
} // namespace xcard_video
