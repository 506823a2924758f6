#pragma once
// The orientation a JPEG picture's Exif block gives (tag 0x0112 of its first image
// directory) and the turn that shows the stored pixels upright, so that a portrait
// photograph stored on its side decodes standing.
//
// The block is the payload of an APP1 segment, beginning with "Exif\0\0". Every read
// stays inside it; a block that is not Exif, is cut short or holds an orientation
// outside 1 to 8 reads as 1 (stored upright).
#include <cstdint>
#include <span>

#include "platform/gfx/Surface.h"

int ReadExifOrientation(std::span<const std::uint8_t> app1);

// Orientations 5 to 8 turn the picture a quarter: its width becomes its height.
constexpr bool OrientationSwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// A new surface holding the source shown in the orientation (1: a copy), with the
// source's format; what CreateSurface answers when it cannot be made.
HRESULT OrientSurface(cairo_surface_t* source, int orientation, SurfacePtr* oriented);
