#include "Lumaro/graph/xcard/XcardVideoTypes.h"

#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/OutputPin.h"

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
    return RequestFixedBuffers(allocator, request, 1, frameSize + 2048);
}

HRESULT CopyEncodedFrame(const Mpeg4StreamEncoder& encoder, IMediaSample* output)
{
    BYTE* data = nullptr;
    const HRESULT hr = output->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    if (!encoder.HasFrame() || static_cast<std::size_t>(output->GetSize()) < encoder.Size())
        return S_FALSE;
    std::memcpy(data, encoder.Data(), encoder.Size());
    return output->SetActualDataLength(static_cast<LONG>(encoder.Size()));
}
} // namespace xcard_video
