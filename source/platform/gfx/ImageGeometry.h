#pragma once

struct ImageSize {
    int width = 0;
    int height = 0;
};

// The size that fits width x height into the box with its aspect ratio kept, in
// integer arithmetic; each side stays at least 1. A size that fits already stays.
ImageSize FitWithin(int width, int height, int boxWidth, int boxHeight);
