#pragma once
// The media types the Xcard's MPEG-4 filters share: the "RMP4" output type built from
// an input's video header, and the input checks' size limit.
#include "Lumaro/graph/xcard/Mpeg4StreamEncoder.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/SampleInterfaces.h"

#include <cstdint>

namespace xcard_video {
// 720 x 576: the largest picture the encoder takes.
inline constexpr std::int64_t kMaxPixels = 414720;
extern const GUID kRmp4Subtype;

// Video of FORMAT_VideoInfo (E_INVALIDARG otherwise) with subtype "RMP4", compression
// "RMP4" and 24 bits (E_FAIL otherwise).
HRESULT CheckRmp4Output(const CMediaType& output);
// |width x height| of the bitmap header is at most 720 x 576.
bool FitsEncoder(const BITMAPINFOHEADER& header);
// The output type: the input's first 40 video-header bytes, the frame time of
// denominator / numerator seconds, and a 24-bit "RMP4" bitmap header of the width and
// height with the image size width x height x 3. False when memory runs out.
bool MakeRmp4Type(const CMediaType& input, LONG width, LONG height, std::uint32_t numerator, std::uint32_t denominator,
                  CMediaType* output);
// One output buffer of the frame size + 2,048 bytes; E_FAIL when a smaller one is
// granted.
HRESULT SetOutputBuffer(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, LONG frameSize);
// Copies the encoder's last frame into the output sample: S_FALSE, copying nothing,
// without a frame or when the sample is too small.
HRESULT CopyEncodedFrame(const Mpeg4StreamEncoder& encoder, IMediaSample* output);
} // namespace xcard_video
