#pragma once
// libjpeg reports errors by longjmp back to the caller's setjmp; the decoder and the
// encoder share the error record and its handlers.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // Set by the decoder's message handler when the data ended before the picture.
    bool endedEarly;
};

inline void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

inline void IgnoreJpegOutput(j_common_ptr)
{}
