#pragma once
// The picture an upload sends: a JPEG as stored, anything else re-encoded as JPEG, and,
// when asked, scaled into a box (turned to the picture's orientation unless square) with
// bilinear filtering before it is encoded.
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace UploadPicture {

struct Size {
    unsigned width = 0;
    unsigned height = 0;
};

// The box is swapped for a portrait picture in a landscape box and the reverse; the
// picture keeps its proportions and fills one side of the box (unsigned arithmetic).
Size FitIntoBox(Size picture, Size box);

// From the stored bytes to the bytes to send. S_FALSE (nothing to send) when the picture
// cannot be decoded; a failed encode gives its error.
HRESULT Prepare(std::vector<std::uint8_t> stored, bool resize, Size box, std::vector<std::uint8_t>* picture);

}
