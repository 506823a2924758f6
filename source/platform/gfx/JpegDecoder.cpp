// Our headers come first: libjpeg defines TRUE and FALSE as macros.
#include "platform/gfx/ExifOrientation.h"
#include "platform/gfx/ImageDecoder.h"
#include "platform/gfx/ImageGeometry.h"
#include "platform/gfx/JpegErrors.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports errors by longjmp. The code between setjmp and longjmp below
// holds only C objects; everything it owns lives in the job record so the error
// path can free it.
namespace {

void OnJpegMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<JpegErrors*>(info->err)->endedEarly = true;
}

struct JpegDecodeJob {
    const unsigned char* data;
    unsigned long size;
    int fitWidth;
    int fitHeight;
    bool cover;
    cairo_surface_t* surface;
    unsigned char* cmykRow;
    // The Exif orientation the stored pixels are shown in.
    int orientation;
    HRESULT result;
};

unsigned ChooseScaleDenominator(const jpeg_decompress_struct& info, int fitWidth, int fitHeight, bool cover)
{
    if (fitWidth <= 0 || fitHeight <= 0)
        return 1;
    const int width = static_cast<int>(info.image_width);
    const int height = static_cast<int>(info.image_height);
    const ImageSize target = cover ? ImageSize{fitWidth, fitHeight} : FitWithin(width, height, fitWidth, fitHeight);
    for (unsigned denominator : {8u, 4u, 2u}) {
        const int scaledWidth = static_cast<int>((width + denominator - 1) / denominator);
        const int scaledHeight = static_cast<int>((height + denominator - 1) / denominator);
        if (scaledWidth >= target.width && scaledHeight >= target.height)
            return denominator;
    }
    return 1;
}

unsigned char Ink(unsigned value, unsigned black)
{
    return static_cast<unsigned char>((value * black + 127) / 255);
}

// The orientation of the first Exif block among the saved APP1 segments; 1 without one.
int SavedExifOrientation(const jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1)
            continue;
        const int orientation = ReadExifOrientation({marker->data, marker->data_length});
        if (orientation != 1)
            return orientation;
    }
    return 1;
}

// CMYK rows to BGRX. Files with an Adobe marker store the inks inverted, as Adobe's
// applications write them; plain files store ink amounts.
void ConvertCmykRow(const unsigned char* cmyk, unsigned char* bgrx, unsigned width, bool inverted)
{
    for (unsigned x = 0; x < width; ++x, cmyk += 4, bgrx += 4) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        bgrx[0] = Ink(y, k);
        bgrx[1] = Ink(m, k);
        bgrx[2] = Ink(c, k);
        bgrx[3] = 0xFF;
    }
}

// A surface of the decoder's size, or null. The decoder writes every row before the
// surface is handed on (an incomplete picture is dropped), so its memory is not cleared.
cairo_surface_t* CreateRowsSurface(int width, int height)
{
    SurfacePtr created;
    return SUCCEEDED(CreateUnclearedSurface(width, height, false, &created)) ? created.release() : nullptr;
}

void RunJpegDecode(JpegDecodeJob* job)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.emit_message = OnJpegMessage;
    errors.base.output_message = IgnoreJpegOutput;
    errors.endedEarly = false;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, job->data, job->size);
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    job->orientation = SavedExifOrientation(info);

    bool cmyk = false;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        info.out_color_space = JCS_EXT_BGRA;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        jpeg_destroy_decompress(&info);
        return;
    }
    info.scale_num = 1;
    // The box is the shown picture's: a quarter turn fits the stored one into it turned.
    const bool sideways = OrientationSwapsSides(job->orientation);
    info.scale_denom = ChooseScaleDenominator(info, sideways ? job->fitHeight : job->fitWidth,
                                              sideways ? job->fitWidth : job->fitHeight, job->cover);
    jpeg_calc_output_dimensions(&info);
    // A file of several scans (progressive) keeps the coefficients of the whole picture
    // at full size until its last scan, however small the output is scaled.
    if (!IsAllowedImageSize(info.output_width, info.output_height)
        || (jpeg_has_multiple_scans(&info) && !IsAllowedImageSize(info.image_width, info.image_height))) {
        job->result = E_OUTOFMEMORY;
        jpeg_destroy_decompress(&info);
        return;
    }
    job->surface = CreateRowsSurface(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    if (cmyk)
        job->cmykRow = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(info.output_width) * 4));
    if (!job->surface || (cmyk && !job->cmykRow)) {
        job->result = E_OUTOFMEMORY;
        jpeg_destroy_decompress(&info);
        return;
    }

    jpeg_start_decompress(&info);
    unsigned char* pixels = cairo_image_surface_get_data(job->surface);
    const int stride = cairo_image_surface_get_stride(job->surface);
    while (info.output_scanline < info.output_height) {
        unsigned char* row = pixels + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(stride);
        JSAMPROW target = cmyk ? job->cmykRow : row;
        if (jpeg_read_scanlines(&info, &target, 1) != 1)
            break;
        if (cmyk)
            ConvertCmykRow(job->cmykRow, row, info.output_width, info.saw_Adobe_marker);
    }
    const bool complete = info.output_scanline == info.output_height;
    if (complete)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (complete && !errors.endedEarly)
        job->result = S_OK;
}

} // namespace

HRESULT DecodeJpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options, SurfacePtr* surface)
{
    surface->reset();
    JpegDecodeJob job{bytes.data(),     static_cast<unsigned long>(bytes.size()),
                      options.fitWidth, options.fitHeight,
                      options.cover,    nullptr,
                      nullptr,          1,
                      E_FAIL};
    RunJpegDecode(&job);
    std::free(job.cmykRow);
    SurfacePtr decoded(job.surface);
    if (FAILED(job.result))
        return job.result;
    cairo_surface_mark_dirty(decoded.get());
    if (job.orientation != 1) {
        SurfacePtr upright;
        if (HRESULT result = OrientSurface(decoded.get(), job.orientation, &upright); FAILED(result))
            return result;
        decoded = std::move(upright);
    }
    *surface = std::move(decoded);
    return S_OK;
}
