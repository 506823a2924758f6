#pragma once
// The picture an image definition shows now: an animated definition steps through its
// frames by the page clock from its start, looping or stopping on its last frame; a
// frame without a picture, and every definition in the Xcard display mode, show the
// definition's own picture.
#include "Lumaro/ui/skin/ThemeDefinitions.h"

#include <cstdint>

ImageResource* CurrentFrameImage(const ImageDefinition& definition, std::int64_t pageClock, LONG displayMode);
