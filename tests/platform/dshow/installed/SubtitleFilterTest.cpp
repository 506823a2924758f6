// The subtitle filter's pieces: side-car files of the three formats read into cues,
// the ASS event text, the drawing at the bottom of a picture, and a missing file.
#include "platform/dshow/installed/SubtitleFilter.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/installed/SubtitleCues.h"
#include "platform/dshow/installed/SubtitlePainter.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <fstream>
#include <limits>

namespace {
constexpr std::int64_t kCueSecond = 10000000;

std::string WriteSideCar(const test_support::TemporaryFolder& folder, const std::string& name, const std::string& text)
{
    const std::string path = folder.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::wstring WideOf(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class SubtitleFilterTest : public ::testing::Test {
protected:
    // Only the fixture's fonts, set before pango reads its configuration.
    static void SetUpTestSuite() { setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1); }
    // The main thread's font map keeps its caches until it is replaced: freed here so
    // that the leak check sees none.
    static void TearDownTestSuite() { pango_cairo_font_map_set_default(nullptr); }
};

// The lowest row (memory order: from the bottom) the text drew into, outline included;
// -1 when it drew nothing.
int LowestPaintedRow(const std::vector<std::uint32_t>& pixels, int width, std::uint32_t background)
{
    for (std::size_t at = 0; at < pixels.size(); ++at) {
        if (pixels[at] != background)
            return static_cast<int>(at / width);
    }
    return -1;
}

// Whether any pixel of the rows (memory order) is near white.
bool HasWhite(const std::vector<std::uint32_t>& pixels, int width, int firstRow, int lastRow)
{
    for (int row = firstRow; row < lastRow; ++row) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>(row) * width + x];
            if ((pixel & 0xFF) > 200 && ((pixel >> 8) & 0xFF) > 200 && ((pixel >> 16) & 0xFF) > 200)
                return true;
        }
    }
    return false;
}
} // namespace

TEST_F(SubtitleFilterTest, SideCarFilesOfEachFormatGiveTheirCues)
{
    test_support::TemporaryFolder folder("lumaro-subtitles");
    struct Case {
        const char* name;
        std::string text;
        std::int64_t start, stop;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"film.srt", "1\r\n00:00:04,000 --> 00:00:06,500\r\nHello <i>world</i>\r\nsecond line\r\n\r\n", 4 * kCueSecond,
         6 * kCueSecond + kCueSecond / 2, L"Hello world\nsecond line"},
        {"film.ass",
         "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize\nStyle: "
         "Default,Arial,20\n\n"
         "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
         "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hi {\\b1}there\\Nnext\n",
         1 * kCueSecond, 2 * kCueSecond + kCueSecond / 2, L"Hi there\nnext"},
        {"film.sub", "{1}{1}25\n{50}{100}Frame text|second\n{150}{175}Third\n", 2 * kCueSecond, 4 * kCueSecond,
         L"Frame text\nsecond"},
    };
    for (const Case& c : cases) {
        std::vector<SubtitleCue> cues;
        ASSERT_EQ(ReadSubtitleCues(WideOf(WriteSideCar(folder, c.name, c.text)), &cues), S_OK) << c.name;
        ASSERT_FALSE(cues.empty()) << c.name;
        EXPECT_EQ(cues[0].start, c.start) << c.name;
        EXPECT_EQ(cues[0].stop, c.stop) << c.name;
        EXPECT_EQ(cues[0].text, c.expected) << c.name;
        EXPECT_EQ(CueTextAt(cues, c.start), c.expected);
        EXPECT_EQ(CueTextAt(cues, c.stop), L"");
    }
    std::vector<SubtitleCue> cues;
    EXPECT_EQ(ReadSubtitleCues(L"relative.srt", &cues), E_INVALIDARG);
    EXPECT_EQ(ReadSubtitleCues(WideOf(folder.Path()), &cues), E_INVALIDARG);
    EXPECT_TRUE(FAILED(ReadSubtitleCues(WideOf(WriteSideCar(folder, "noise.srt", std::string(300, '\x7f'))), &cues)));
}

TEST_F(SubtitleFilterTest, AssEventTextLosesItsFieldsAndTags)
{
    EXPECT_EQ(PlainTextOfAssEvent("0,0,Default,,0,0,0,,{\\an8}Top\\Nline\\hgap"), L"Top\nline gap");
    EXPECT_EQ(PlainTextOfAssEvent("0,0,Default,,0,0,0,,a, b, c"), L"a, b, c");
    EXPECT_EQ(PlainTextOfAssEvent("too,few,fields"), L"");
    EXPECT_EQ(PlainTextOfAssEvent("0,0,Default,,0,0,0,,{unclosed"), L"");
}

TEST_F(SubtitleFilterTest, TextIsDrawnWhiteAtTheBottom)
{
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    std::vector<std::uint32_t> picture(kWidth * kHeight, 0x01000000);
    ASSERT_EQ(PaintSubtitle(reinterpret_cast<BYTE*>(picture.data()), kWidth, kHeight, L"Hello there"), S_OK);
    // Bottom-up rows: the bottom of the picture comes first in memory.
    EXPECT_TRUE(HasWhite(picture, kWidth, 0, kHeight / 4));
    EXPECT_FALSE(HasWhite(picture, kWidth, kHeight / 2, kHeight));
}

TEST_F(SubtitleFilterTest, TheTextKeepsAboveTheClearedBandBelowIt)
{
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    constexpr std::uint32_t kBackground = 0x01000000;
    // The band's height in rows: the share of the picture, a share beyond the largest
    // taken as the largest, one that is no share as none.
    const struct {
        float clearance;
        int band;
    } cases[] = {{0.0f, 0},   {150.0f / 480, 75}, {0.5f, 120},
                 {5.0f, 180}, {-0.25f, 0},        {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clearance);
        std::vector<std::uint32_t> picture(kWidth * kHeight, kBackground);
        ASSERT_EQ(PaintSubtitle(reinterpret_cast<BYTE*>(picture.data()), kWidth, kHeight, L"Hello there", c.clearance),
                  S_OK);
        const int lowest = LowestPaintedRow(picture, kWidth, kBackground);
        EXPECT_GE(lowest, c.band);
        // Just above the band, not anywhere higher.
        EXPECT_LT(lowest, c.band + kHeight / 8);
        EXPECT_TRUE(HasWhite(picture, kWidth, c.band, c.band + kHeight / 4));
    }
}

TEST_F(SubtitleFilterTest, AMissingFileLeavesNoLanguage)
{
    test_support::TemporaryFolder folder("lumaro-subtitles");
    ComPtr<SubtitleFilter> filter = MakeComObject<SubtitleFilter>();
    Bstr missing(WideOf(folder.Path() + "/missing.srt"));
    EXPECT_TRUE(FAILED(filter->LoadSubtitleFile(missing.Get())));
    int count = -1;
    ASSERT_EQ(filter->GetLanguageCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(filter->Operation01(), E_NOTIMPL);

    Bstr present(WideOf(WriteSideCar(folder, "film.srt", "1\n00:00:01,000 --> 00:00:02,000\nText\n\n")));
    ASSERT_EQ(filter->LoadSubtitleFile(present.Get()), S_OK);
    ASSERT_EQ(filter->GetLanguageCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    LPWSTR name = nullptr;
    ASSERT_EQ(filter->GetLanguageName(0, &name), S_OK);
    EXPECT_STREQ(name, L"film.srt");
    CoTaskMemFree(name);
    EXPECT_EQ(filter->SelectLanguage(1), E_INVALIDARG);
    ComPtr<IPin> in;
    EXPECT_EQ(filter->FindPin(L"In", in.GetAddressOf()), S_OK);
    ComPtr<IPin> out;
    EXPECT_EQ(filter->FindPin(L"Out", out.GetAddressOf()), S_OK);
}
