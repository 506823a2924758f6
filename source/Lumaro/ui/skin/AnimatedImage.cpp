/*
 * Turns the time since the animation's start into a count of whole frame intervals, then into a
 * frame index.
 */
#include "Lumaro/ui/skin/AnimatedImage.h"

#include "idl/OSDScreenMode.h"

ImageResource* CurrentFrameImage(const ImageDefinition& definition, std::int64_t pageClock, LONG displayMode)
{
    const auto count = static_cast<std::int64_t>(definition.frames.size());
    if (displayMode == osmXcard || count == 0)
        return definition.image;
    // An interval of zero or less becomes 1, which keeps the division below valid.
    const std::int64_t interval = definition.frameInterval > 0 ? definition.frameInterval : 1;
    const std::int64_t elapsed = pageClock - definition.animationStart;
    const std::int64_t step = elapsed > 0 ? elapsed / interval : 0;
    // With 4 frames, step 6 gives frame 2 when looping and frame 3 otherwise.
    const std::int64_t frame = definition.loop ? step % count : (step >= count ? count - 1 : step);
    ImageResource* image = definition.frames[static_cast<size_t>(frame)]->image;
    return image ? image : definition.image;
}
