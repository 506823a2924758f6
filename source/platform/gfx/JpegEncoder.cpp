// Our headers come first: libjpeg defines TRUE and FALSE as macros.
#include "platform/gfx/ImageEncoder.h"
#include "platform/gfx/JpegErrors.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

// libjpeg reports errors by longjmp; see JpegDecoder.cpp for the rules kept here.
namespace {

void IgnoreJpegMessage(j_common_ptr, int)
{}

constexpr int kJpegQuality = 75;

// Holds what must survive a jump out of the compressor. EncodeJpeg allocates the row, the library
// allocates the output, and EncodeJpeg frees both.
struct JpegEncodeJob {
    cairo_surface_t* surface;
    unsigned char* output;
    unsigned long outputSize;
    std::uint32_t* row;
    HRESULT result;
};

void RunJpegEncode(JpegEncodeJob* job)
{
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.emit_message = IgnoreJpegMessage;
    errors.base.output_message = IgnoreJpegOutput;
    // An error arrives here with result still the E_FAIL that EncodeJpeg put in, so only a run
    // that reaches the last line reports success.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return;
    }
    jpeg_create_compress(&info);
    // A null output pointer makes the library allocate the buffer itself; pointer and size are
    // final once jpeg_finish_compress has run.
    jpeg_mem_dest(&info, &job->output, &job->outputSize);
    const int width = cairo_image_surface_get_width(job->surface);
    const int height = cairo_image_surface_get_height(job->surface);
    const bool premultiplied = cairo_image_surface_get_format(job->surface) == CAIRO_FORMAT_ARGB32;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on the input colour space, so that is set before; the quality then
    // replaces the default quantisation tables.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        std::uint32_t* source = SurfaceRow(job->surface, static_cast<int>(info.next_scanline));
        // ARGB32 pixels hold colour multiplied by alpha, and JPEG has no alpha to undo that with.
        // The straight colours go into the scratch row, which leaves the surface unchanged.
        if (premultiplied) {
            for (int x = 0; x < width; ++x)
                job->row[x] = UnpremultiplyArgb(source[x]);
            source = job->row;
        }
        JSAMPROW line = reinterpret_cast<JSAMPROW>(source);
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    job->result = S_OK;
}

} // namespace

HRESULT EncodeJpeg(cairo_surface_t* surface, std::vector<std::uint8_t>* bytes)
{
    bytes->clear();
    cairo_surface_flush(surface);
    const size_t width = static_cast<size_t>(cairo_image_surface_get_width(surface));
    JpegEncodeJob job{surface, nullptr, 0, static_cast<std::uint32_t*>(std::malloc(width * 4)), E_FAIL};
    if (!job.row)
        return E_OUTOFMEMORY;
    RunJpegEncode(&job);
    std::free(job.row);
    HRESULT result = job.result;
    if (SUCCEEDED(result)) {
        // Copying may throw; catching it here lets the library's buffer still be freed below and
        // keeps the error an HRESULT.
        try {
            bytes->assign(job.output, job.output + job.outputSize);
        } catch (const std::bad_alloc&) {
            result = E_OUTOFMEMORY;
        }
    }
    std::free(job.output);
    return result;
}
