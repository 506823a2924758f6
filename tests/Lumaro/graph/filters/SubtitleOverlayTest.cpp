// The subtitle overlay with the installed subtitle filter and a SubRip file made here:
// pushes before Build and after Stop, the text at its time and none outside it, the
// empty bitmap after Stop, the renderer's rows for a shorter or narrower source, and
// the time source while the engine reads 0.
#include "Lumaro/graph/filters/SubtitleOverlay.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "platform/dshow/installed/SubtitleFilter.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <fstream>

namespace {
constexpr LONG kBitmapWidth = 320;
constexpr LONG kBitmapHeight = 240;
// Reference times count units of 100 ns.
constexpr REFERENCE_TIME kOverlaySecond = 10000000;
// Differs from the empty pixel 0x01000000 and from the filler 0xFF000000, and does not count as
// white, so a pixel that nobody wrote can be recognised.
constexpr std::uint32_t kSentinel = 0x12345678;

// A playback position that the test sets by hand; no engine runs.
class FakePlayback : public PlaybackPosition {
public:
    REFERENCE_TIME GetPosition() override { return position; }
    REFERENCE_TIME position = 0;
};

bool IsWhite(std::uint32_t pixel)
{
    // Looks at the three colour bytes and ignores the top one. The limit of 200 also accepts
    // slightly softened glyph edges.
    return (pixel & 0xFF) > 200 && ((pixel >> 8) & 0xFF) > 200 && ((pixel >> 16) & 0xFF) > 200;
}

// Rows in memory order; the bottom of the picture comes first.
bool HasWhiteRows(const std::vector<std::uint32_t>& bitmap, LONG firstRow, LONG lastRow)
{
    // lastRow is exclusive: 0 to 60 covers the lowest quarter of the 240 rows.
    return std::any_of(bitmap.begin() + firstRow * kBitmapWidth, bitmap.begin() + lastRow * kBitmapWidth, IsWhite);
}

class SubtitleOverlayTest : public ::testing::Test {
protected:
    // Fontconfig reads this variable when it loads its configuration, so it is set before any text
    // is drawn. The text then uses the fixture's fonts rather than the machine's.
    static void SetUpTestSuite() { setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1); }
    // Drops Pango's default font map; a later user gets a new one instead of this suite's fonts.
    static void TearDownTestSuite() { pango_cairo_font_map_set_default(nullptr); }

    void SetUp() override
    {
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
        subtitles_ = folder_.Path() + "/film.srt";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // Build. Its one entry shows from 4 s to 6 s.
        std::ofstream(subtitles_) << "1\n00:00:04,000 --> 00:00:06,000\nHello there\n\n";
    }
    void TearDown() override { overlay_.Stop(); }

    void Build(const std::string& path)
    {
        // The path is widened byte by byte, which suits ASCII paths. The overlay gets the address
        // of the pixels, so bitmap_ must not be resized after this.
        overlay_.Build(&playback_, bitmap_.data(), std::wstring(path.begin(), path.end()), kBitmapWidth, kBitmapHeight,
                       100 * kOverlaySecond, false);
    }
    // Gives -1 when there is no filter or it lacks the interface, which keeps that case apart from
    // a filter with 0 languages.
    int LanguageCount()
    {
        ComPtr<IBaseFilter> filter = overlay_.SubtitleFilter();
        ComPtr<ISubtitleLanguages> languages;
        if (!filter
            || FAILED(
                filter->QueryInterface(ISubtitleLanguages::Iid, reinterpret_cast<void**>(languages.GetAddressOf()))))
            return -1;
        int count = -1;
        languages->GetLanguageCount(&count);
        return count;
    }

    test_support::TemporaryFolder folder_{"lumaro-overlay"};
    std::string subtitles_;
    FakePlayback playback_;
    std::vector<std::uint32_t> bitmap_ = std::vector<std::uint32_t>(kBitmapWidth * kBitmapHeight, kSentinel);
    // Declared last and so destroyed first, while the playback and the bitmap it was given still
    // exist.
    SubtitleOverlay overlay_;
};
} // namespace

TEST_F(SubtitleOverlayTest, TheTextShowsAtItsTimeAndStopEmptiesTheBitmap)
{
    // Before Build a push reports 0 and leaves the bitmap alone.
    EXPECT_EQ(overlay_.PushFrame(), 0);
    EXPECT_TRUE(std::all_of(bitmap_.begin(), bitmap_.end(), [](std::uint32_t p) { return p == kSentinel; }));

    Build(subtitles_);
    EXPECT_EQ(LanguageCount(), 1);
    playback_.position = 5 * kOverlaySecond;
    ASSERT_EQ(overlay_.PushFrame(), 1);
    // The text stands in the lowest quarter, and the upper half stays free of white.
    EXPECT_TRUE(HasWhiteRows(bitmap_, 0, kBitmapHeight / 4));
    EXPECT_FALSE(HasWhiteRows(bitmap_, kBitmapHeight / 2, kBitmapHeight));

    // Half a second lies before the entry, so the earlier text must be wiped: each pixel is black
    // with an alpha of 1.
    playback_.position = kOverlaySecond / 2;
    ASSERT_EQ(overlay_.PushFrame(), 1);
    EXPECT_TRUE(std::all_of(bitmap_.begin(), bitmap_.end(), [](std::uint32_t p) { return p == 0x01000000; }));

    // The text is drawn again so that the empty bitmap after Stop can only come from Stop.
    playback_.position = 5 * kOverlaySecond;
    ASSERT_EQ(overlay_.PushFrame(), 1);
    overlay_.Stop();
    EXPECT_TRUE(std::all_of(bitmap_.begin(), bitmap_.end(), [](std::uint32_t p) { return p == 0x01000000; }));
    std::fill(bitmap_.begin(), bitmap_.end(), kSentinel);
    EXPECT_EQ(overlay_.PushFrame(), 0);
    EXPECT_TRUE(std::all_of(bitmap_.begin(), bitmap_.end(), [](std::uint32_t p) { return p == kSentinel; }));
}

TEST_F(SubtitleOverlayTest, TheTimeSourceKeepsTheLastPositionWhileTheEngineReadsZero)
{
    LONGLONG time = -1;
    ASSERT_EQ(overlay_.GetTime(&time), S_OK);
    EXPECT_EQ(time, 0);
    Build(subtitles_);
    playback_.position = 5 * kOverlaySecond;
    ASSERT_EQ(overlay_.GetTime(&time), S_OK);
    EXPECT_EQ(time, 5 * kOverlaySecond);
    // A reading of 0 does not replace the last position, so the time stays at 5 s.
    playback_.position = 0;
    ASSERT_EQ(overlay_.GetTime(&time), S_OK);
    EXPECT_EQ(time, 5 * kOverlaySecond);
    // The text of 5 s is drawn while the engine reads 0.
    ASSERT_EQ(overlay_.PushFrame(), 1);
    EXPECT_TRUE(HasWhiteRows(bitmap_, 0, kBitmapHeight / 4));

    ComPtr<ISubtitleTimeSource> face;
    ASSERT_EQ(overlay_.QueryInterface(ISubtitleTimeSource::Iid, reinterpret_cast<void**>(face.GetAddressOf())), S_OK);
    EXPECT_EQ(face->SetTime(0), E_NOTIMPL);
    void* other = nullptr;
    EXPECT_EQ(overlay_.QueryInterface(IBaseFilter::Iid, &other), E_NOINTERFACE);
}

TEST_F(SubtitleOverlayTest, AMissingSubtitleFileLoadsNoLanguage)
{
    Build(folder_.Path() + "/missing.srt");
    // The filter is there, hence 0 and not -1, but it has no language to offer.
    EXPECT_EQ(LanguageCount(), 0);
}

TEST_F(SubtitleOverlayTest, TheRendererFillsWhatAShorterOrNarrowerSourceLeaves)
{
    struct Case {
        LONG width, height;
    };
    // A source 20 rows short, one that is also 40 columns narrower, and one 10 rows taller than
    // the bitmap.
    for (const Case& c : {Case{kBitmapWidth, kBitmapHeight - 20}, Case{kBitmapWidth - 40, kBitmapHeight - 20},
                          Case{kBitmapWidth, kBitmapHeight + 10}}) {
        std::fill(bitmap_.begin(), bitmap_.end(), kSentinel);
        ComPtr<BlackSource> source = MakeComObject<BlackSource>(c.width, c.height, kOverlaySecond);
        ComPtr<SubtitleRenderer> renderer =
            MakeComObject<SubtitleRenderer>(bitmap_.data(), kBitmapWidth, kBitmapHeight);
        ASSERT_EQ(source->Pin().Connect(renderer->GetPin(0), nullptr), S_OK);
        ASSERT_EQ(renderer->Pause(), S_OK);
        ASSERT_EQ(source->Pause(), S_OK);
        ComPtr<IMediaSample> sample;
        // Pausing comes first because the pin's allocator must be committed before it hands out a
        // buffer. The test then fills and delivers one sample itself.
        ASSERT_EQ(source->Pin().GetDeliveryBuffer(sample.GetAddressOf(), nullptr, nullptr, 0), S_OK);
        ASSERT_EQ(source->Pin().FillBuffer(sample.Get()), S_OK);
        ASSERT_EQ(source->Pin().Deliver(sample.Get()), S_OK);
        // Gives the buffer back before the filters are stopped and disconnected.
        sample = nullptr;
        // Comes to 20, 20 and 0 for the three cases; a taller source leaves nothing uncovered.
        const LONG uncovered = std::max<LONG>(0, kBitmapHeight - c.height);
        for (LONG row = 0; row < kBitmapHeight; ++row) {
            // The bottom of the picture is first in memory, so the missing rows are rows 0 to 19,
            // filled with opaque black. In the other rows the columns beyond a narrower source
            // must match the source's own pixels.
            const std::uint32_t expected = row < uncovered ? 0xFF000000 : 0x01000000;
            ASSERT_TRUE(std::all_of(bitmap_.begin() + row * kBitmapWidth, bitmap_.begin() + (row + 1) * kBitmapWidth,
                                    [&](std::uint32_t p) { return p == expected; }))
                << c.width << " x " << c.height << ", row " << row;
        }
        source->Stop();
        renderer->Stop();
        // Both sides are disconnected, since connected pins hold each other's filters.
        source->Pin().Disconnect();
        renderer->GetPin(0)->Disconnect();
    }
}
