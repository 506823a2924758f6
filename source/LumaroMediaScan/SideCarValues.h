#pragma once
// The decoder and aspect choices a ".mmd" side-car file gives for one media file.
// Each value counts only when its flag is set.
struct SideCarValues {
    bool hasAspect = false;
    bool hasDecodeType = false;
    float aspectRatio = 1.0f;
    // 0 auto, 1 software, 2 hardware; other values name no decoder.
    int decodeType = 0;
};
