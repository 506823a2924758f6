// The frame an animated image definition shows by the page clock: looping, stopping on
// the last frame, an interval of 0, frames without a picture and the Xcard mode.
#include "Lumaro/ui/skin/AnimatedImage.h"
#include "Lumaro/ui/resources/ImageResource.h"

#include <gtest/gtest.h>

#include "idl/OSDScreenMode.h"

namespace animated_image_test {

TEST(AnimatedImageTest, FramesFollowThePageClockAndTheLoopFlag)
{
    ImageResource still, first, second, third;
    ImageDefinition definition;
    definition.image = &still;
    EXPECT_EQ(CurrentFrameImage(definition, 500, osmVMR9), &still);
    for (ImageResource* frame : {&first, &second, &third})
        definition.AddFrame()->image = frame;
    definition.frameInterval = 100;
    definition.animationStart = 1000;

    struct Case {
        bool loop;
        std::int64_t clock;
        ImageResource* expected;
    };
    for (const Case& c :
         {Case{true, 1000, &first}, Case{true, 1199, &second}, Case{true, 1300, &first}, Case{false, 1250, &third},
          Case{false, 1300, &third}, Case{false, 9000, &third}, Case{false, 500, &first}}) {
        definition.loop = c.loop ? 1 : 0;
        EXPECT_EQ(CurrentFrameImage(definition, c.clock, osmOverlay), c.expected) << c.loop << " " << c.clock;
    }
    // An interval of 0 counts as 1 ms; the Xcard mode never animates.
    definition.frameInterval = 0;
    definition.loop = 1;
    EXPECT_EQ(CurrentFrameImage(definition, 1004, osmVMR9), &second);
    EXPECT_EQ(CurrentFrameImage(definition, 1004, osmXcard), &still);
    // A frame without a picture shows the definition's own.
    definition.frames[1]->image = nullptr;
    EXPECT_EQ(CurrentFrameImage(definition, 1001, osmVMR9), &still);
}

} // namespace animated_image_test
