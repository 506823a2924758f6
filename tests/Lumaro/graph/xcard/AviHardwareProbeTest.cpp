// The hardware probe over ffmpeg-made AVIs: which codecs and MPEG-4 layer headers the
// Xcard decoder takes, the header bytes handed back, the MP3 flags, and the rate query;
// with the layer header rules on hand-written bits.
#include "Lumaro/graph/xcard/AviHardwareProbe.h"
#include "Lumaro/graph/xcard/Mpeg4Headers.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {
using Bytes = std::vector<unsigned char>;

const std::string kVideo = "-f lavfi -i testsrc=size=%s:rate=25 ";
const std::string kAudio = "-f lavfi -i sine=frequency=440:sample_rate=48000 ";

std::string Video(const std::string& size)
{
    std::string source = kVideo;
    source.replace(source.find("%s"), 2, size);
    return source;
}

class AviHardwareProbeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

    std::string Make(const std::string& name, const std::string& arguments)
    {
        const std::string path = folder_.File(name + ".avi");
        // One thread: sliced encoding would turn the layer's resync markers on.
        EXPECT_TRUE(test_support::RunFfmpeg(arguments + " -threads 1 -t 1 -f avi '" + path + "'")) << name;
        return path;
    }

    // The first video packet as the file stores it.
    Bytes FirstVideoChunk(const std::string& path)
    {
        const std::string out = path + ".first";
        EXPECT_TRUE(test_support::RunFfmpeg("-i '" + path + "' -map 0:v:0 -frames:v 1 -c copy -f data '" + out + "'"));
        return test_support::ReadBytes(out);
    }

    test_support::TemporaryFolder folder_;
};

struct ProbeCase {
    const char* name;
    std::string arguments;
    bool suitable;
    bool headerBytes;
    bool interlaced;
};

TEST_F(AviHardwareProbeTest, DecidesByCodecAndLayerHeader)
{
    const std::string mpeg4 = "-c:v mpeg4 -vtag DX50 ";
    const ProbeCase cases[] = {
        {"dx50-720x576", Video("720x576") + mpeg4, true, true, false},
        {"dx50-768x576", Video("768x576") + mpeg4, false, false, false},
        {"dx50-interlaced", Video("720x576") + mpeg4 + "-flags +ildct", true, true, true},
        {"xvid-qpel", Video("352x288") + "-c:v mpeg4 -vtag XVID -flags +qpel", false, false, false},
        {"resync-markers", Video("352x288") + mpeg4 + "-ps 200", false, false, false},
        {"data-partitioned", Video("352x288") + mpeg4 + "-data_partitioning 1", false, false, false},
        {"div3", Video("352x288") + "-c:v msmpeg4v3 -vtag DIV3", true, false, false},
        {"h264", Video("352x288") + "-c:v libx264 -pix_fmt yuv420p", false, false, false},
        {"mjpeg", Video("352x288") + "-c:v mjpeg -pix_fmt yuvj420p", false, false, false},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.name, c.arguments);
        AviHardwareProbeResult result;
        EXPECT_EQ(ProbeAviForHardware(Utf8ToWide(path), &result), c.suitable);
        EXPECT_EQ(!result.header.empty(), c.headerBytes);
        EXPECT_EQ(result.interlaced, c.interlaced);
        EXPECT_FALSE(result.mp3Audio);
    }
}

TEST_F(AviHardwareProbeTest, HeaderBytesRunFromTheChunkStartToTheEndOfTheLayerHeader)
{
    const std::string path = Make("dx50", Video("720x576") + "-c:v mpeg4 -vtag DX50");
    AviHardwareProbeResult result;
    ASSERT_TRUE(ProbeAviForHardware(Utf8ToWide(path), &result));
    const Bytes chunk = FirstVideoChunk(path);
    const Bytes& header = result.header;
    ASSERT_GT(header.size(), 8U);
    ASSERT_LT(header.size(), chunk.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), chunk.begin()));
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 4), (Bytes{0, 0, 1, 0xB0}));
    const Bytes layerCode{0, 0, 1, 0x20};
    EXPECT_NE(std::search(header.begin(), header.end(), layerCode.begin(), layerCode.end()), header.end());
    // After the header comes only the layer's stuffing, then the next start code.
    std::size_t next = header.size();
    if (chunk[next] == 0x7F)
        ++next;
    ASSERT_LE(next + 3, chunk.size());
    EXPECT_EQ(Bytes(chunk.begin() + next, chunk.begin() + next + 3), (Bytes{0, 0, 1}));
}

// Raises the suggested buffer size of the first audio stream: its first chunk is then
// shorter than the size, as in a variable-bit-rate file.
void RaiseAudioBufferSize(const std::string& path)
{
    Bytes bytes = test_support::ReadBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    std::size_t header = text.find("strh");
    while (header != std::string::npos && text.compare(header + 8, 4, "auds") != 0)
        header = text.find("strh", header + 4);
    ASSERT_NE(header, std::string::npos);
    const std::size_t field = header + 8 + 36;
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + field, 4);
    size *= 2;
    std::memcpy(bytes.data() + field, &size, 4);
    test_support::WriteBytes(path, bytes);
}

TEST_F(AviHardwareProbeTest, ReportsMp3AudioAndWhetherItLooksVariable)
{
    struct AudioCase {
        const char* name;
        std::string codec;
        bool variable;
        bool mp3;
        bool vbr;
    } cases[] = {
        {"mp3-cbr", "-c:a libmp3lame -b:a 128k", false, true, false},
        {"mp3-vbr", "-c:a libmp3lame -b:a 128k", true, true, true},
        {"mp2", "-c:a mp2 -b:a 128k", true, false, false},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.name, Video("352x288") + kAudio + "-c:v msmpeg4v3 -vtag DIV3 " + c.codec);
        if (c.variable)
            RaiseAudioBufferSize(path);
        AviHardwareProbeResult result;
        EXPECT_TRUE(ProbeAviForHardware(Utf8ToWide(path), &result));
        EXPECT_EQ(result.mp3Audio, c.mp3);
        EXPECT_EQ(result.vbrMp3, c.vbr);
    }
}

TEST_F(AviHardwareProbeTest, VideoRateOfTheFirstVideoStream)
{
    const std::string path = Make("rate", Video("352x288") + "-c:v mpeg4 -vtag DX50");
    DWORD rate = 0;
    DWORD scale = 0;
    ASSERT_EQ(GetAviVideoRate(Utf8ToWide(path), &rate, &scale), S_OK);
    ASSERT_NE(scale, 0U);
    EXPECT_EQ(rate / scale, 25U);
    EXPECT_EQ(rate % scale, 0U);
}

TEST_F(AviHardwareProbeTest, FilesWithoutVideoOrNotAviAreRefused)
{
    const std::string audioOnly = Make("audio-only", kAudio + "-c:a libmp3lame -b:a 128k");
    AviHardwareProbeResult result;
    EXPECT_FALSE(ProbeAviForHardware(Utf8ToWide(audioOnly), &result));
    DWORD rate = 0;
    DWORD scale = 0;
    EXPECT_EQ(GetAviVideoRate(Utf8ToWide(audioOnly), &rate, &scale), E_FAIL);

    const std::string text = folder_.File("text.avi");
    test_support::WriteBytes(text, Bytes(64, 'x'));
    EXPECT_FALSE(ProbeAviForHardware(Utf8ToWide(text), &result));
    EXPECT_EQ(GetAviVideoRate(Utf8ToWide(text), &rate, &scale), E_FAIL);
    EXPECT_EQ(GetAviVideoRate(Utf8ToWide(folder_.File("missing.avi")), &rate, &scale), E_FAIL);

    // A damaged copy: the first chunk cut short inside the header list.
    const std::string dx50 = Make("cut", Video("352x288") + "-c:v mpeg4 -vtag DX50");
    Bytes bytes = test_support::ReadBytes(dx50);
    bytes.resize(100);
    test_support::WriteBytes(dx50, bytes);
    EXPECT_FALSE(ProbeAviForHardware(Utf8ToWide(dx50), &result));
}

// Bits written most significant first.
class BitWriter {
public:
    void Put(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (bits_ % 8 == 0)
                bytes_.push_back(0);
            bytes_.back() |= static_cast<unsigned char>(((value >> i) & 1U) << (7 - bits_ % 8));
            ++bits_;
        }
    }
    const Bytes& Data() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t bits_ = 0;
};

struct LayerFields {
    std::uint32_t objectType = 1;
    int verid = 0; // 0: no object layer identifier
    std::uint32_t shape = 0;
    std::uint32_t width = 352;
    std::uint32_t height = 288;
    std::uint32_t obmcDisable = 1;
    std::uint32_t quarterSample = 0;
    std::uint32_t resyncDisable = 1;
    std::uint32_t partitioned = 0;
    std::uint32_t scalability = 0;
};

Bytes LayerHeader(const LayerFields& f)
{
    BitWriter w;
    w.Put(0, 1);
    w.Put(f.objectType, 8);
    w.Put(f.verid != 0, 1);
    if (f.verid != 0)
        w.Put(static_cast<std::uint32_t>(f.verid) << 3, 7);
    w.Put(1, 4);
    w.Put(0, 1);
    w.Put(f.shape, 2);
    w.Put(1, 1);
    w.Put(25, 16);
    w.Put(1, 1);
    w.Put(0, 1);
    if (f.shape == 0) {
        w.Put(1, 1);
        w.Put(f.width, 13);
        w.Put(1, 1);
        w.Put(f.height, 13);
        w.Put(1, 1);
    }
    w.Put(0, 1); // interlaced
    w.Put(f.obmcDisable, 1);
    w.Put(0, f.verid > 1 ? 2 : 1); // sprite
    w.Put(0, 1); // not_8_bit
    w.Put(0, 1); // quant_type
    if (f.verid > 1)
        w.Put(f.quarterSample, 1);
    w.Put(1, 1);
    w.Put(f.resyncDisable, 1);
    w.Put(f.partitioned, 1);
    if (f.verid > 1)
        w.Put(0, 2);
    w.Put(f.scalability, 1);
    w.Put(0x7F, 8);
    return w.Data();
}

TEST(Mpeg4LayerHeaderTest, RulesOfTheHardwareDecoder)
{
    struct Case {
        const char* name;
        LayerFields fields;
        bool suitable;
    };
    const auto with = [](auto change) {
        LayerFields f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"simple profile", LayerFields{}, true},
        {"advanced simple", with([](LayerFields& f) { f.objectType = 17; }), true},
        {"core object", with([](LayerFields& f) { f.objectType = 4; }), false},
        {"object type 19", with([](LayerFields& f) { f.objectType = 19; }), false},
        {"grayscale shape", with([](LayerFields& f) { f.shape = 3; }), false},
        {"720 x 576", with([](LayerFields& f) { f.width = 720, f.height = 576; }), true},
        {"720 x 577", with([](LayerFields& f) { f.width = 720, f.height = 577; }), false},
        {"obmc", with([](LayerFields& f) { f.obmcDisable = 0; }), false},
        {"verid 2 quarter sample", with([](LayerFields& f) { f.verid = 2, f.quarterSample = 1; }), false},
        {"verid 2 plain", with([](LayerFields& f) { f.verid = 2; }), true},
        {"resync markers", with([](LayerFields& f) { f.resyncDisable = 0; }), false},
        {"data partitioned", with([](LayerFields& f) { f.partitioned = 1; }), false},
        {"scalable", with([](LayerFields& f) { f.scalability = 1; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes header = LayerHeader(c.fields);
        Mpeg4BitReader bits(header);
        Mpeg4HeaderState state;
        EXPECT_EQ(ParseVideoObjectLayer(bits, state), c.suitable);
    }
}

TEST(Mpeg4LayerHeaderTest, ScanNeedsAPlaneHeaderBeforeTheEnd)
{
    Bytes chunk{0, 0, 1, 0xB0, 1};
    const Bytes layer = LayerHeader(LayerFields{});
    chunk.insert(chunk.end(), {0, 0, 1, 0x20});
    chunk.insert(chunk.end(), layer.begin(), layer.end());
    // The layer header alone, or cut inside: unsuitable.
    EXPECT_FALSE(ScanMpeg4StartCodes(chunk).suitable);
    EXPECT_FALSE(ScanMpeg4StartCodes(Bytes(chunk.begin(), chunk.end() - 4)).suitable);
    // With a plane header after it: accepted, header bytes up to the layer's end.
    const std::size_t headerEnd = chunk.size() - 1;
    chunk.insert(chunk.end(), {0, 0, 1, 0xB6, 0x10, 0x00, 0x00, 0x00});
    const Mpeg4ScanResult scan = ScanMpeg4StartCodes(chunk);
    EXPECT_TRUE(scan.suitable);
    EXPECT_EQ(scan.header.size(), headerEnd);
    // A visual object of another type than video.
    Bytes still{0, 0, 1, 0xB5, 0x02 << 3, 0, 0, 1, 0xB6, 0, 0, 0, 0};
    EXPECT_FALSE(ScanMpeg4StartCodes(still).suitable);
}
}
