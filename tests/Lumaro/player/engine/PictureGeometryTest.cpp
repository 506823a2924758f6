// The picture geometry as a table of screens, pictures and zoom modes, its VMR9
// placement, and its writes to a renderer that records them.
#include "Lumaro/player/engine/PictureGeometry.h"
#include "platform/com/ComObject.h"
#include "platform/dshow/core/VideoInterfaces.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// On the 720 by 480 area of Input a kStandard picture fits exactly, while a kWide one needs only
// 480 * 1.3333 / 1.7778 = 360 lines, which leaves (480 - 360) / 2 = 60 above and below. Most
// rectangles in the tests follow from this.
constexpr float kWide = 1.7777778f;
constexpr float kStandard = 1.3333334f;

struct GeometryCase {
    const char* name;
    PictureGeometryInput input;
    // Source x, y, width, height; destination x, y, width, height.
    LONG source[4];
    LONG dest[4];
    // The factor the computation reports; it does not always show in the rectangles, as the still
    // picture's row proves.
    float zoom;
};

// Area and source have the same size, so without zoom the source rectangle stays 720 by 480 and
// smaller numbers in it mean cropping. Fields not set here keep the values PictureGeometryInput
// starts with, and the rows rely on that for the switches they don't mention.
PictureGeometryInput Input(float aspect, int zoomMode)
{
    PictureGeometryInput input;
    input.areaWidth = 720;
    input.areaHeight = 480;
    input.sourceWidth = 720;
    input.sourceHeight = 480;
    input.pictureAspect = aspect;
    input.zoomMode = zoomMode;
    return input;
}

// Takes the input by value and returns the changed copy, so a row can alter a few fields in place
// without touching any other row.
template <typename Change>
PictureGeometryInput With(PictureGeometryInput input, Change change)
{
    change(input);
    return input;
}

TEST(PictureGeometryTest, FitsFillsZoomsAndPlacesAsTheTableSays)
{
    // Filling scales the wide picture by 480 / 360 to a width of 960. Only 720 of that is visible,
    // which is 540 source columns, with (720 - 540) / 2 = 90 cut on each side. The manual factor
    // 1.5 works alike in both directions: 720 / 1.5 = 480 columns from 120 and 480 / 1.5 = 320
    // lines from 80.
    const GeometryCase cases[] = {
        {"wide picture letterboxed", Input(kWide, pzmNone), {0, 0, 720, 480}, {0, 60, 720, 360}, 1.0f},
        {"wide picture filled crops the width",
         Input(kWide, pzmFill),
         {90, 0, 540, 480},
         {0, 0, 720, 480},
         720.0f / 540},
        {"side item fills whatever the mode",
         With(Input(kWide, pzmNone), [](auto& in) { in.sideItem = true; }),
         {90, 0, 540, 480},
         {0, 0, 720, 480},
         720.0f / 540},
        {"automatic without a limit keeps 1.0",
         With(Input(kWide, pzmAutomatic), [](auto& in) { in.zoomFactor = 2.0f; }),
         {0, 0, 720, 480},
         {0, 60, 720, 360},
         1.0f},
        {"automatic zoom limited to 120 per cent of a small source",
         With(Input(kStandard, pzmAutomatic),
              [](auto& in) {
                  // The limit is a percentage of the source width: 320 * 1.2 = 384, a factor of
                  // 384 / 720 = 0.5333. The height follows from the factor, 480 * 0.5333 = 256,
                  // not from 240 * 1.2. Centring gives x = (720 - 384) / 2 = 168 and y = (480 -
                  // 256) / 2 = 112. In the next row 720 * 2.5 = 1800 is more than the area, so the
                  // limit has no effect.
                  in.sourceWidth = 320;
                  in.sourceHeight = 240;
                  in.autoZoomLimit = 120;
              }),
         {0, 0, 320, 240},
         {168, 112, 384, 256},
         384.0f / 720},
        {"automatic zoom below the limit stays 1.0",
         With(Input(kStandard, pzmAutomatic), [](auto& in) { in.autoZoomLimit = 250; }),
         {0, 0, 720, 480},
         {0, 0, 720, 480},
         1.0f},
        {"manual factor crops what leaves the area",
         With(Input(kStandard, pzmManual), [](auto& in) { in.zoomFactor = 1.5f; }),
         {120, 80, 480, 320},
         {0, 0, 720, 480},
         1.5f},
        {"overscan margins shrink and move the area",
         With(Input(kStandard, pzmNone),
              [](auto& in) {
                  // The margins leave an area of 648 by 384 at (36, 48). The picture keeps its
                  // shape, so the height decides: 384 / 480 = 0.8 and 720 * 0.8 = 576 wide.
                  // Centring adds (648 - 576) / 2 = 36 to the left margin, hence x = 72.
                  in.overscanLeft = in.overscanRight = 0.05f;
                  in.overscanTop = in.overscanBottom = 0.1f;
              }),
         {0, 0, 720, 480},
         {72, 48, 576, 384},
         1.0f},
        {"offset ignored outside the video-adjust mode",
         With(Input(kWide, pzmNone),
              [](auto& in) {
                  // Same offsets as the next row but without videoAdjust, so the pair shows that
                  // the switch alone decides.
                  in.offsetX = 10;
                  in.offsetY = 20;
              }),
         {0, 0, 720, 480},
         {0, 60, 720, 360},
         1.0f},
        {"offset moves the picture in the video-adjust mode",
         With(Input(kWide, pzmNone),
              [](auto& in) {
                  // A positive offsetY moves the picture up, 60 - 20 = 40, while a positive
                  // offsetX moves it right. The size and the source stay as they were, even though
                  // the right edge now lies at 730, beyond the area.
                  in.offsetX = 10;
                  in.offsetY = 20;
                  in.videoAdjust = true;
              }),
         {0, 0, 720, 480},
         {10, 40, 720, 360},
         1.0f},
        {"16:9 compensation on a wide screen",
         With(Input(kWide, pzmNone),
              [](auto& in) {
                  // Picture and screen have the same shape here, so the uncompensated picture
                  // would cover the area. Compensation narrows it to three quarters, 720 * 0.75 =
                  // 540, centred at x = 90.
                  in.screenAspect = kWide;
                  in.videoAdjust = true;
                  in.compensateWide = true;
              }),
         {0, 0, 720, 480},
         {90, 0, 540, 480},
         1.0f},
        {"still picture is not fitted",
         With(Input(kWide, pzmNone),
              [](auto& in) {
                  // Without fitting, the wide aspect makes no bars and the factor crops nothing:
                  // both rectangles stay whole and 1.25 is only passed on in zoomFactor.
                  in.fitPicture = false;
                  in.zoomFactor = 1.25f;
              }),
         {0, 0, 720, 480},
         {0, 0, 720, 480},
         1.25f},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        PictureGeometry g;
        // A fatal failure leaves the whole test, so rows after a failing one are not checked.
        ASSERT_TRUE(ComputePictureGeometry(c.input, &g));
        EXPECT_EQ(g.sourceX, c.source[0]);
        EXPECT_EQ(g.sourceY, c.source[1]);
        EXPECT_EQ(g.sourceWidth, c.source[2]);
        EXPECT_EQ(g.sourceHeight, c.source[3]);
        EXPECT_EQ(g.destX, c.dest[0]);
        EXPECT_EQ(g.destY, c.dest[1]);
        EXPECT_EQ(g.destWidth, c.dest[2]);
        EXPECT_EQ(g.destHeight, c.dest[3]);
        EXPECT_NEAR(g.zoomFactor, c.zoom, 1e-4);
    }
}

TEST(PictureGeometryTest, UnknownSizesChangeNothing)
{
    PictureGeometry g;
    // A marker value: it must survive both refused calls, which shows that the output is not
    // touched when a size is zero.
    g.destWidth = 99;
    EXPECT_FALSE(ComputePictureGeometry(With(Input(kWide, pzmNone), [](auto& in) { in.sourceWidth = 0; }), &g));
    EXPECT_FALSE(ComputePictureGeometry(With(Input(kWide, pzmNone), [](auto& in) { in.areaHeight = 0; }), &g));
    EXPECT_EQ(g.destWidth, 99);
}

TEST(PictureGeometryTest, Vmr9PlacementExtendsTheDestinationByTheCroppedParts)
{
    const PictureGeometryInput fitted = Input(kWide, pzmNone);
    PictureGeometry g;
    ASSERT_TRUE(ComputePictureGeometry(fitted, &g));
    // Nothing is cropped, so the placement equals the destination and the scale is 1.
    Vmr9Placement placement = ExtendForVmr9(fitted, g);
    EXPECT_EQ(placement.x, 0);
    EXPECT_EQ(placement.y, 60);
    EXPECT_EQ(placement.width, 720);
    EXPECT_EQ(placement.height, 360);
    EXPECT_FLOAT_EQ(placement.scale, 1.0f);

    const PictureGeometryInput filled = Input(kWide, pzmFill);
    ASSERT_TRUE(ComputePictureGeometry(filled, &g));
    placement = ExtendForVmr9(filled, g);
    // The 90 source columns cut on each side are 90 * 720 / 540 = 120 wide on screen. The
    // placement takes them back in, so it starts at -120 and is 720 + 2 * 120 = 960 wide.
    EXPECT_EQ(placement.x, -120);
    EXPECT_EQ(placement.y, 0);
    EXPECT_EQ(placement.width, 960);
    EXPECT_EQ(placement.height, 480);
    EXPECT_FLOAT_EQ(placement.scale, 960.0f / 720);
}

// Keeps the rectangles it is given and counts the writes.
class RecordingBasicVideo final : public ComObject<IBasicVideo> {
public:
    // Both rectangles start as the whole 720 by 480 picture, so the test below can tell a skipped
    // write from one that stores equal values only by the counters.
    LONG source[4] = {0, 0, 720, 480};
    LONG dest[4] = {0, 0, 720, 480};
    int sourceWrites = 0;
    int destWrites = 0;

    HRESULT SetSourcePosition(LONG x, LONG y, LONG w, LONG h) override
    {
        ++sourceWrites;
        Store(source, x, y, w, h);
        return S_OK;
    }
    // Returns what was last stored, which lets the code under test compare before it writes.
    HRESULT GetSourcePosition(LONG* x, LONG* y, LONG* w, LONG* h) override { return Load(source, x, y, w, h); }
    HRESULT SetDestinationPosition(LONG x, LONG y, LONG w, LONG h) override
    {
        ++destWrites;
        Store(dest, x, y, w, h);
        return S_OK;
    }
    HRESULT GetDestinationPosition(LONG* x, LONG* y, LONG* w, LONG* h) override { return Load(dest, x, y, w, h); }

    // From here on, members only complete the interface. Positions set through the single put_
    // properties would fail and leave the counters alone, so the test expects whole rectangles to
    // be written.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT get_AvgTimePerFrame(REFTIME*) override { return E_NOTIMPL; }
    HRESULT get_BitRate(LONG*) override { return E_NOTIMPL; }
    HRESULT get_BitErrorRate(LONG*) override { return E_NOTIMPL; }
    HRESULT get_VideoWidth(LONG*) override { return E_NOTIMPL; }
    HRESULT get_VideoHeight(LONG*) override { return E_NOTIMPL; }
    HRESULT put_SourceLeft(LONG) override { return E_NOTIMPL; }
    HRESULT get_SourceLeft(LONG*) override { return E_NOTIMPL; }
    HRESULT put_SourceWidth(LONG) override { return E_NOTIMPL; }
    HRESULT get_SourceWidth(LONG*) override { return E_NOTIMPL; }
    HRESULT put_SourceTop(LONG) override { return E_NOTIMPL; }
    HRESULT get_SourceTop(LONG*) override { return E_NOTIMPL; }
    HRESULT put_SourceHeight(LONG) override { return E_NOTIMPL; }
    HRESULT get_SourceHeight(LONG*) override { return E_NOTIMPL; }
    HRESULT put_DestinationLeft(LONG) override { return E_NOTIMPL; }
    HRESULT get_DestinationLeft(LONG*) override { return E_NOTIMPL; }
    HRESULT put_DestinationWidth(LONG) override { return E_NOTIMPL; }
    HRESULT get_DestinationWidth(LONG*) override { return E_NOTIMPL; }
    HRESULT put_DestinationTop(LONG) override { return E_NOTIMPL; }
    HRESULT get_DestinationTop(LONG*) override { return E_NOTIMPL; }
    HRESULT put_DestinationHeight(LONG) override { return E_NOTIMPL; }
    HRESULT get_DestinationHeight(LONG*) override { return E_NOTIMPL; }
    HRESULT SetDefaultSourcePosition() override { return E_NOTIMPL; }
    HRESULT SetDefaultDestinationPosition() override { return E_NOTIMPL; }
    HRESULT GetVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT GetVideoPaletteEntries(LONG, LONG, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT GetCurrentImage(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT IsUsingDefaultSource() override { return E_NOTIMPL; }
    HRESULT IsUsingDefaultDestination() override { return E_NOTIMPL; }

private:
    // The order is x, y, width, height, as in GeometryCase, so index 1 is the top and index 3 the
    // height in the checks below.
    static void Store(LONG* r, LONG x, LONG y, LONG w, LONG h)
    {
        r[0] = x;
        r[1] = y;
        r[2] = w;
        r[3] = h;
    }
    static HRESULT Load(const LONG* r, LONG* x, LONG* y, LONG* w, LONG* h)
    {
        *x = r[0];
        *y = r[1];
        *w = r[2];
        *h = r[3];
        return S_OK;
    }
};

TEST(PictureGeometryTest, RendererIsWrittenOnlyWhereThePositionsDiffer)
{
    ComPtr<RecordingBasicVideo> video = MakeComObject<RecordingBasicVideo>();
    PictureGeometry g;
    ASSERT_TRUE(ComputePictureGeometry(Input(kWide, pzmNone), &g));

    // The letterboxed picture uses the whole source, which the renderer already has; only the
    // destination differs.
    ApplyBasicVideoGeometry(video.Get(), g);
    EXPECT_EQ(video->sourceWrites, 0);
    EXPECT_EQ(video->destWrites, 1);
    EXPECT_EQ(video->dest[1], 60);
    EXPECT_EQ(video->dest[3], 360);

    // The same geometry again must cause no write at all.
    ApplyBasicVideoGeometry(video.Get(), g);
    EXPECT_EQ(video->sourceWrites, 0);
    EXPECT_EQ(video->destWrites, 1);

    // Filling crops the source to 540 columns and brings the destination back to the whole area,
    // so each rectangle is written once more.
    ASSERT_TRUE(ComputePictureGeometry(Input(kWide, pzmFill), &g));
    ApplyBasicVideoGeometry(video.Get(), g);
    EXPECT_EQ(video->sourceWrites, 1);
    EXPECT_EQ(video->destWrites, 2);
    EXPECT_EQ(video->source[0], 90);
    EXPECT_EQ(video->source[2], 540);
}

} // namespace
