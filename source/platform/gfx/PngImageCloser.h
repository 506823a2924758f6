#pragma once
// Frees a libpng simplified-API image record when the scope ends.
#include <png.h>

struct PngImageCloser {
    png_image* image;
    ~PngImageCloser() { png_image_free(image); }
};
