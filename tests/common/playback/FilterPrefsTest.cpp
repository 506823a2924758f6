#include <gtest/gtest.h>

#include "common/playback/FilterPrefs.h"
#include "common/playback/PlayerFilterPrefs.h"
#include "common/playback/QuickTime.h"
#include "platform/com/Guid.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace {

using test_support::TemporaryFolder;

constexpr GUID kSplitter = MakeGuid("11111111-2222-3333-4444-555555555555");
constexpr GUID kDmoCategory = MakeGuid("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
constexpr GUID kMajor = MakeGuid("73646976-0000-0010-8000-00AA00389B71");
constexpr GUID kSub = MakeGuid("31435641-0000-0010-8000-00AA00389B71");

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The install folder's file and the data folder's file that adds to it.
const char kFirstFile[] = R"(<?xml version="1.0"?>
<prefs>
  <filetype name="MPEG" ext="mpg" mime="video/MPEG" url="http://a/mpeg">
    <filter name="Splitter" clsid="11111111-2222-3333-4444-555555555555"/>
    <checkbyte>0,1,,47</checkbyte>
  </filetype>
  <filetype name="mpeg" ext="mpeg"/>
  <filetype name="TS" ext="ts"><checkbyte>-188,1,,47</checkbyte></filetype>
  <filetype name="Stream" protocol="rtsp" ext="sdp"/>
  <filetype name="Any" ext="any"><checkbyte>0,1</checkbyte></filetype>
  <filetype name="Braced" ext="brc">
    <filter name="B" clsid="{11111111-2222-3333-4444-555555555555}"/>
  </filetype>
  <filetype name="Nameless" ext="nnl"><filter clsid="11111111-2222-3333-4444-555555555555"/></filetype>
  <mediatype name="AVC" major="73646976-0000-0010-8000-00AA00389B71"
             sub="31435641-0000-0010-8000-00AA00389B71">
    <filter name="Decoder"/>
  </mediatype>
  <blacklist>
    <filter name="Bad" clsid="11111111-2222-3333-4444-555555555555"/>
    <filter name="Worse" clsid="11111111-2222-3333-4444-555555555555"
            dmocat="AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"/>
  </blacklist>
  <preferredlist><filter name="P1"/><filter name="P2"/></preferredlist>
  <audiorenderer><filter name="First renderer"/></audiorenderer>
  <audiopostprocessor><filter name="A1"/></audiopostprocessor>
  <videopostprocessor><filter name="V1"/><filter name="V2"/></videopostprocessor>
  <unknown name="x"/>
</prefs>
)";

const char kSecondFile[] = R"(<?xml version="1.0"?>
<other>
  <filetype name="MPEG"><checkbyte>0,2,,1234</checkbyte></filetype>
  <blacklist><filter name="Bad" delete="true"/><filter name="Missing" delete="true"/></blacklist>
  <preferredlist><filter name="P1" delete="yes" clsid="11111111-2222-3333-4444-555555555555"/></preferredlist>
  <audiorenderer><filter name="Second renderer"/></audiorenderer>
  <audiopostprocessor><filter name="A1"/></audiopostprocessor>
</other>
)";

class FilterPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteText(folder_.File("first.xml"), kFirstFile);
        WriteText(folder_.File("second.xml"), kSecondFile);
        prefs_.LoadFiles(Utf8ToWide(folder_.File("first.xml")), Utf8ToWide(folder_.File("second.xml")));
    }

    std::wstring WriteBytes(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        test_support::WriteBytes(folder_.File(name), bytes);
        return Utf8ToWide(folder_.File(name));
    }

    TemporaryFolder folder_;
    FilterPrefs prefs_;
};

// QuickTime movies play through FFmpeg: starting QuickTime always succeeds, again after
// an end too, so a caller that asked for it ends it.
TEST_F(FilterPrefsTest, StartingQuickTimeAlwaysSucceeds)
{
    FilterPrefs prefs;
    EXPECT_FALSE(Player::InitFilterPrefs(prefs, false));
    EXPECT_TRUE(Player::InitFilterPrefs(prefs, true));
    QuickTime::Shutdown();
    EXPECT_EQ(QuickTime::Startup(), 1);
    QuickTime::Shutdown();
    EXPECT_FALSE(ExternalMetadataLookup(L"0123456789012", nullptr));
}

TEST_F(FilterPrefsTest, NamesMergeExactlyWhileKeysFoldCase)
{
    FileTypeEntry entry;
    ASSERT_EQ(prefs_.FindFileTypeByExtension(L"MPG", &entry), 1);
    EXPECT_EQ(entry.name, L"MPEG");
    EXPECT_EQ(entry.url, L"http://a/mpeg");
    EXPECT_EQ(entry.filter.clsid, kSplitter);
    EXPECT_TRUE(entry.rules.empty());
    ASSERT_EQ(prefs_.FindFileTypeByExtension(L"mpeg", &entry), 1);
    EXPECT_EQ(entry.name, L"mpeg");
    ASSERT_EQ(prefs_.FindFileTypeByMime(L"VIDEO/mpeg", &entry), 1);
    EXPECT_EQ(entry.name, L"MPEG");
    EXPECT_EQ(prefs_.FindFileTypeByMime(L"audio/mpeg", &entry), 0);

    EXPECT_EQ(prefs_.FindFileTypeByExtension(L"sdp", &entry), 0);
    ASSERT_EQ(prefs_.FindFileTypeByProtocol(L"RTSP", L"SDP", &entry), 1);
    EXPECT_EQ(entry.name, L"Stream");
    EXPECT_EQ(prefs_.FindFileTypeByProtocol(L"rtsp", L"", &entry), 0);

    ASSERT_EQ(prefs_.FindFileTypeByExtension(L"brc", &entry), 1);
    EXPECT_EQ(entry.filter.clsid, GUID{});
    ASSERT_EQ(prefs_.FindFileTypeByExtension(L"nnl", &entry), 1);
    EXPECT_EQ(entry.filter.clsid, GUID{});
}

TEST_F(FilterPrefsTest, ListsMergeByName)
{
    EXPECT_EQ(prefs_.IsBlacklisted(kSplitter, GUID{}), 0);
    EXPECT_EQ(prefs_.IsBlacklisted(kSplitter, kDmoCategory), 1);
    std::vector<graph::FilterEntry> list(1);
    prefs_.GetPreferredList(&list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name, L"P1");
    EXPECT_EQ(list[1].clsid, kSplitter);
    EXPECT_EQ(list[2].name, L"P2");
    graph::FilterEntry renderer;
    prefs_.GetAudioRenderer(&renderer);
    EXPECT_EQ(renderer.name, L"Second renderer");
    graph::FilterEntry navigator;
    prefs_.GetDvdNavigator(&navigator);
    EXPECT_TRUE(navigator.name.empty());
    prefs_.GetPostProcessors(true, &list);
    EXPECT_EQ(list.size(), 2u);
    prefs_.GetPostProcessors(false, &list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].name, L"V2");
    MediaTypeEntry media;
    ASSERT_EQ(prefs_.FindMediaType(kMajor, kSub, &media), 1);
    EXPECT_EQ(media.filter.name, L"Decoder");
    EXPECT_EQ(prefs_.FindMediaType(kSub, kMajor, &media), 0);
}

TEST_F(FilterPrefsTest, CheckBytesDecideWhetherContentAgreesWithExtension)
{
    std::vector<unsigned char> transportStream(400, 0);
    transportStream[400 - 188] = 0x47;
    const struct {
        std::string name;
        std::vector<unsigned char> bytes;
        int expected;
    } cases[] = {
        {"a.mpg", {0x47, 0x00}, 1}, // the first file's rule
        {"b.MPG", {0x12, 0x34, 0x00}, 1}, // the second file's rule for the same type
        {"c.mpg", {0x00, 0x47}, 0}, // neither rule
        {"d.mpg", {}, 0}, // shorter than offset plus length
        {"e.ts", transportStream, 1}, // counted from the end
        {"f.ts", std::vector<unsigned char>(400, 0x47), 1},
        {"g.ts", std::vector<unsigned char>(400, 0), 0},
        {"h.any", {0x00}, 1}, // a rule without a complete group matches all
        {"noextension", {0x00}, 1},
        {"i.mpeg", {0x00}, 1}, // a type without rules
        {"j.xyz", {0x00}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prefs_.FindFileType(WriteBytes(c.name, c.bytes)), c.expected) << c.name;
    EXPECT_EQ(prefs_.FindFileType(Utf8ToWide(folder_.File("missing.mpg"))), 1);

    FileTypeEntry entry;
    ASSERT_EQ(prefs_.FindFileTypeByContent(WriteBytes("k.bin", {0x47}), &entry), 1);
    EXPECT_EQ(entry.name, L"MPEG");
    EXPECT_EQ(prefs_.FindFileTypeByContent(Utf8ToWide(folder_.File("missing.bin")), &entry), 0);
}

TEST_F(FilterPrefsTest, FifoNamedLikeMediaCountsAsUnopenable)
{
    const std::string fifo = folder_.File("pipe.mpg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(prefs_.FindFileType(Utf8ToWide(fifo)), 1);
    FileTypeEntry entry;
    EXPECT_EQ(prefs_.FindFileTypeByContent(Utf8ToWide(fifo), &entry), 0);
}

TEST_F(FilterPrefsTest, ReloadKeepsOneCopyAndFollowsChangedFiles)
{
    prefs_.Reload(false);
    prefs_.Reload(false);
    std::vector<graph::FilterEntry> list;
    prefs_.GetPreferredList(&list);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(prefs_.FindFileType(WriteBytes("a.mpg", {0x00})), 0);

    WriteText(folder_.File("second.xml"), "<p><filetype name=\"X\" ext=\"xx\"/></p>");
    WriteText(folder_.File("first.xml"), "not xml");
    prefs_.Reload(false);
    FileTypeEntry entry;
    EXPECT_EQ(prefs_.FindFileTypeByExtension(L"mpg", &entry), 0);
    EXPECT_EQ(prefs_.FindFileTypeByExtension(L"xx", &entry), 1);
}

TEST(FilterPrefsTextTest, CheckByteGroups)
{
    const struct {
        const wchar_t* text;
        std::vector<LONG> lengths;
    } cases[] = {
        {L"0,1,,47", {1}},
        {L"0,1,,47,4,2,FF00,4700", {1, 2}},
        {L"0,1,,47,4,2", {1}},
        {L"0,-1,,47", {}},
        {L"0,2000000000,,47", {}},
        {L"0,65537,,47", {}},
        {L"0,0,,", {}},
        {L"  +3x,1,,1", {1}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        CheckByteRule rule;
        ParseCheckBytes(c.text, &rule);
        std::vector<LONG> lengths;
        for (const CheckByteGroup& group : rule.groups) {
            lengths.push_back(group.length);
            EXPECT_EQ(group.mask.size(), static_cast<size_t>(group.length));
            EXPECT_EQ(group.value.size(), static_cast<size_t>(group.length));
        }
        EXPECT_EQ(lengths, c.lengths) << c.text;
    }
    CheckByteRule rule;
    ParseCheckBytes(L"-188,2,F0,  47  ", &rule);
    ASSERT_EQ(rule.groups.size(), 1u);
    EXPECT_EQ(rule.groups[0].offset, -188);
    EXPECT_EQ(rule.groups[0].mask, (std::vector<BYTE>{0x00, 0xF0}));
    EXPECT_EQ(rule.groups[0].value, (std::vector<BYTE>{0x00, 0x47}));
}

TEST(FilterPrefsTextTest, HexToBytesFillsFromTheEnd)
{
    const struct {
        const wchar_t* text;
        std::array<BYTE, 4> expected;
    } cases[] = {
        {L"FF", {0x00, 0x00, 0x00, 0xFF}},         {L"abc", {0x00, 0x00, 0x0A, 0xBC}},
        {L"0102030405", {0x02, 0x03, 0x04, 0x05}}, {L"1 2  ", {0x00, 0x00, 0x01, 0x02}},
        {L"zz", {0x00, 0x00, 0x00, 0x00}},         {L"   ", {0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        std::array<BYTE, 4> bytes{9, 9, 9, 9};
        HexToBytes(c.text, std::wcslen(c.text), bytes.data(), bytes.size());
        EXPECT_EQ(bytes, c.expected) << c.text;
    }
}

TEST(FilterPrefsTextTest, GuidFromTextStopsAtTheFirstMismatch)
{
    EXPECT_EQ(GuidFromText(L"11111111-2222-3333-4444-555555555555"), kSplitter);
    EXPECT_EQ(GuidFromText(L"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"), kDmoCategory);
    EXPECT_EQ(GuidFromText(L"{11111111-2222-3333-4444-555555555555}"), GUID{});
    EXPECT_EQ(GuidFromText(L"11111111-2222+3333"), MakeGuid("11111111-2222-0000-0000-000000000000"));
    EXPECT_EQ(GuidFromText(nullptr), GUID{});
}

} // namespace
