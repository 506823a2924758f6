// Pictures and films keep their shape: the engine's viewport gives the shape of one
// output pixel and of the whole output, and by them the slideshow fits a picture and the
// playback engine places a film. Windowed and full screen, on wide and 4:3 screens.
#include "Lumaro/player/engine/PictureGeometry.h"
#include "Lumaro/player/slideshow/SlideshowDrawing.h"
#include "Lumaro/ui/OsdEngine.h"
#include "idl/OSDScreenMode.h"

#include <gtest/gtest.h>

#include "DrawingTestHelpers.h"

namespace output_shape_test {

struct Box {
    LONG width;
    LONG height;
};

// What the slideshow draws of a picture: fitted into the whole output.
Box PictureBox(OsdEngine& engine, LONG outputWidth, LONG outputHeight, float width, float height)
{
    const OutputArea area = AreaInsideMargins(outputWidth, outputHeight, 0, 0, 0, 0);
    const ::PictureBox box = FitPicture(area, width, height, engine.Frame().GetAdjustedAspectRatio(), true);
    return {static_cast<LONG>(box.width), static_cast<LONG>(box.height)};
}

// Where the playback engine puts a film of that shape, in its automatic zoom without a
// limit, on the output.
Box FilmBox(OsdEngine& engine, LONG outputWidth, LONG outputHeight, LONG width, LONG height)
{
    PictureGeometryInput input;
    input.screenAspect = engine.Frame().GetScaledAspectRatio();
    input.areaWidth = outputWidth;
    input.areaHeight = outputHeight;
    input.sourceWidth = width;
    input.sourceHeight = height;
    input.pictureAspect = static_cast<float>(width) / static_cast<float>(height);
    PictureGeometry geometry;
    EXPECT_TRUE(ComputePictureGeometry(input, &geometry));
    return {geometry.destWidth, geometry.destHeight};
}

TEST(OutputShapeTest, PicturesAndFilmsKeepTheirShapeWindowedAndFullScreen)
{
    DrawingTestEngine drawing(osmOverlay, 640, 480);
    ASSERT_TRUE(drawing.started);
    OsdEngine& engine = *drawing.engine;
    const struct {
        const char* name;
        bool fullScreen;
        // The frame's aspect ratio: the monitor's, unless the user set the TV's.
        float aspect;
        LONG clientWidth, clientHeight, monitorWidth, monitorHeight;
        Box wide, standard, wideFilm, standardFilm;
    } cases[] = {
        {"a 1280 x 720 window on a wide monitor",
         false,
         1920.0f / 1080,
         1280,
         720,
         1920,
         1080,
         {1280, 720},
         {960, 720},
         {1280, 720},
         {960, 720}},
        {"a 1280 x 720 window on a 5:4 monitor",
         false,
         1280.0f / 1024,
         1280,
         720,
         1280,
         1024,
         {1280, 720},
         {960, 720},
         {1280, 720},
         {960, 720}},
        {"full screen on a 1280 x 720 monitor",
         true,
         1280.0f / 720,
         1280,
         720,
         1280,
         720,
         {1280, 720},
         {960, 720},
         {1280, 720},
         {960, 720}},
        {"full screen on a 1920 x 1080 monitor",
         true,
         1920.0f / 1080,
         1920,
         1080,
         1920,
         1080,
         {1920, 1080},
         {1440, 1080},
         {1920, 1080},
         {1440, 1080}},
        {"full screen on a 4:3 monitor",
         true,
         1024.0f / 768,
         1024,
         768,
         1024,
         768,
         {1024, 576},
         {1024, 768},
         {1024, 576},
         {1024, 768}},
        // A 4:3 television fed 1280 x 720: its pixels are three quarters as wide as high.
        {"full screen on a 4:3 television fed 1280 x 720",
         true,
         4.0f / 3,
         1280,
         720,
         1280,
         720,
         {1280, 540},
         {1280, 720},
         {1280, 540},
         {1280, 720}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        engine.Frame().SetViewport(each.fullScreen, each.fullScreen ? 0 : 1, each.aspect, each.clientWidth,
                                   each.clientHeight, each.clientWidth, each.clientHeight, each.monitorWidth,
                                   each.monitorHeight);
        const LONG width = each.clientWidth;
        const LONG height = each.clientHeight;
        const Box wide = PictureBox(engine, width, height, 1920, 1080);
        const Box standard = PictureBox(engine, width, height, 4000, 3000);
        const Box wideFilm = FilmBox(engine, width, height, 1280, 720);
        const Box standardFilm = FilmBox(engine, width, height, 640, 480);
        for (const auto& [got, want, what] :
             {std::tuple{wide, each.wide, "16:9 picture"}, std::tuple{standard, each.standard, "4:3 picture"},
              std::tuple{wideFilm, each.wideFilm, "16:9 film"},
              std::tuple{standardFilm, each.standardFilm, "4:3 film"}}) {
            EXPECT_NEAR(got.width, want.width, 1) << what;
            EXPECT_NEAR(got.height, want.height, 1) << what;
        }
    }
}

} // namespace output_shape_test
