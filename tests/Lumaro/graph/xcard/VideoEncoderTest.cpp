/*
 * Runs pictures through the encoder and checks the result at three levels: exact header bits and
 * sizes, the settings it accepts or refuses, and the decoded pixels against the source. EncoderRun
 * pairs one encoder with the buffer it writes into; Start comes first because it sizes that
 * buffer, and each later packet begins again at the buffer's start and is copied out. A picture
 * can be decoded only with the stream header in front of it, so the decoding tests join the two.
 * Noise comes from fixed seeds, so each run sees the same input. The closing tests call the
 * transform and the code tables directly, without an encoder.
 */
#include "Lumaro/graph/xcard/VideoEncoder.h"
#include "Lumaro/graph/xcard/ForwardDct.h"
#include "Lumaro/graph/xcard/Mpeg4Headers.h"
#include "Lumaro/graph/xcard/Mpeg4IntraCodes.h"
#include "Mpeg4DecodeHelpers.h"
#include "support/MediaTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>

namespace {
// Layout numbers as Init takes them. They travel as plain integers, so they have to stay equal to
// the encoder's own numbering.
constexpr int kYv12 = 0;
constexpr int kYuy2 = 1;
constexpr int kRgb32 = 5;

// The owner's buffer for a picture: width x height x 6 + 2,048 bytes.
std::size_t OutputCapacity(int width, int height)
{
    // The cast comes first so that the whole product is computed as size_t. For 720 x 576 it gives
    // 2,488,320 + 2,048 = 2,490,368 bytes.
    return static_cast<std::size_t>(width) * height * 6 + 2048;
}

// One encoder with its owner's buffer; each call's bytes are one packet.
struct EncoderRun {
    VideoEncoder encoder;
    std::vector<std::uint8_t> buffer;

    HRESULT Start(int layout, int width, int height, std::uint32_t resolution = 25, std::uint32_t increment = 1,
                  bool interlace = false)
    {
        // The buffer gets its final size before its address is handed over; resizing it later
        // could move it and leave the encoder with a stale pointer.
        buffer.assign(OutputCapacity(width, height), 0);
        encoder.SetOutputBuffer(buffer.data(), buffer.size());
        return encoder.Init(layout, width, height, resolution, increment, interlace);
    }
    std::vector<std::uint8_t> Header()
    {
        // Setting the buffer again rewinds the output to its start, so the previous packet is
        // overwritten; callers keep the copy from Take.
        encoder.SetOutputBuffer(buffer.data(), buffer.size());
        encoder.BeginStream();
        return Take();
    }
    std::vector<std::uint8_t> Picture(const std::vector<std::uint8_t>& picture, bool flip = false)
    {
        encoder.SetOutputBuffer(buffer.data(), buffer.size());
        // The encoder receives a bare pointer without a length, so the vector must hold a full
        // picture of the layout and size given to Start.
        EXPECT_EQ(S_OK, encoder.EncodeFrame(picture.data(), flip));
        return Take();
    }
    std::vector<std::uint8_t> Take()
    {
        // FinishOutput closes the packet and gives its length in bytes; only that part of the much
        // larger buffer is copied.
        const std::size_t size = encoder.FinishOutput();
        return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size)};
    }
    // The stream header and the picture as the owner's first packet.
    std::vector<std::uint8_t> FirstPacket(const std::vector<std::uint8_t>& picture, bool flip = false)
    {
        // The header has to be copied out before the picture is coded, since both are written from
        // the start of the same buffer. They can be joined as bytes because each one ends on a
        // byte boundary.
        std::vector<std::uint8_t> packet = Header();
        const std::vector<std::uint8_t> vop = Picture(picture, flip);
        packet.insert(packet.end(), vop.begin(), vop.end());
        return packet;
    }
    // The destructor's body runs before the members are destroyed, so the buffer still exists
    // during Release.
    ~EncoderRun() { encoder.Release(); }
};

// A raw picture of ffmpeg's test pattern in an ffmpeg pixel format.
std::vector<std::uint8_t> FfmpegPicture(const std::string& pixelFormat, int width, int height)
{
    // The folder lasts only for this call, so the picture is read into memory before returning.
    test_support::TemporaryFolder folder("lumaro-mpeg4");
    const std::string path = folder.Path() + "/picture.raw";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    EXPECT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v 1 -pix_fmt "
                                        + pixelFormat + " -f rawvideo '" + path + "'"));
    return test_support::ReadBytes(path);
}

// The bytes from the VOP start code on.
std::span<const std::uint8_t> AfterVopStart(const std::vector<std::uint8_t>& vop)
{
    EXPECT_GE(vop.size(), 4u);
    EXPECT_EQ(0xB6, vop[3]);
    // The four bytes skipped are the start code 00 00 01 B6. The span points into the argument, so
    // the caller's vector must outlive it.
    return std::span<const std::uint8_t>(vop).subspan(4);
}

// The integer BT.601 luma of a B G R x picture, top row first.
std::vector<std::uint8_t> LumaOfBgra(const std::vector<std::uint8_t>& bgra, int width, int height)
{
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < luma.size(); ++i) {
        const std::uint8_t* p = &bgra[i * 4];
        // The weights add up to 220, so the result stays within 16 to 235 and fits a byte: white
        // gives (220 * 255 >> 8) + 16 = 219 + 16 = 235, black gives 16. The first byte is blue,
        // hence its small weight.
        luma[i] = static_cast<std::uint8_t>(((66 * p[2] + 129 * p[1] + 25 * p[0]) >> 8) + 16);
    }
    return luma;
}
} // namespace

TEST(Mpeg4Encoder, StreamHeaderOf352x288At25)
{
    EncoderRun run;
    ASSERT_EQ(S_OK, run.Start(kYv12, 352, 288));
    const std::vector<std::uint8_t> expected = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x20, 0x00,
                                                0x04, 0x40, 0x06, 0x68, 0x58, 0x21, 0x20, 0xA4, 0xC0};
    EXPECT_EQ(expected, run.Header());
    // At 25 ticks a second the increment runs from 0 to 24, which needs five bits.
    EXPECT_EQ(5, run.encoder.TimeIncrementBits());
}

TEST(Mpeg4Encoder, TimeBaseTable)
{
    struct Case {
        std::uint32_t resolution, increment, expectedResolution, expectedIncrement;
        int bits;
    };
    // 50/2 becomes 25/1, but 90000/3003 is not reduced by its common factor 3. The stream has 16
    // bits for the resolution, so it is lowered to 65534 and the increment scaled with it: 3003 *
    // 65534 / 90000 = 2186.65, cut to 2186. The last column is the bits an increment below the
    // resolution needs: 15 for 30000, 16 for 65534.
    const Case cases[] = {
        {25, 1, 25, 1, 5}, {50, 2, 25, 1, 5}, {30000, 1001, 30000, 1001, 15}, {90000, 3003, 65534, 2186, 16},
        {30, 1, 30, 1, 5},
    };
    for (const Case& c : cases) {
        // No output buffer is set, because the settings are worked out by Init alone and nothing
        // is coded.
        VideoEncoder encoder;
        ASSERT_EQ(S_OK, encoder.Init(kYv12, 352, 288, c.resolution, c.increment, false));
        EXPECT_EQ(c.expectedResolution, encoder.TimeResolution()) << c.resolution << "/" << c.increment;
        EXPECT_EQ(c.expectedIncrement, encoder.TimeIncrement()) << c.resolution << "/" << c.increment;
        EXPECT_EQ(c.bits, encoder.TimeIncrementBits()) << c.resolution << "/" << c.increment;
        encoder.Release();
    }
}

TEST(Mpeg4Encoder, GeometryAndInterlace)
{
    struct Case {
        int layout, width, height;
        bool interlace;
        int codedWidth;
        bool interlaced;
    };
    // A YUY2 width of 100 is coded as 104, a multiple of 8, while RGB32 keeps 100. Interlacing
    // takes more than the request: 576 lines get it, 352 lines stay progressive.
    const Case cases[] = {
        {kYuy2, 100, 64, false, 104, false}, {kRgb32, 100, 64, false, 100, false}, {kYv12, 720, 576, true, 720, true},
        {kYv12, 720, 352, true, 720, false}, {kYv12, 720, 576, false, 720, false},
    };
    for (const Case& c : cases) {
        VideoEncoder encoder;
        ASSERT_EQ(S_OK, encoder.Init(c.layout, c.width, c.height, 25, 1, c.interlace));
        EXPECT_EQ(c.codedWidth, encoder.CodedWidth()) << c.width << "x" << c.height;
        EXPECT_EQ(c.height, encoder.CodedHeight());
        EXPECT_EQ(c.interlaced, encoder.Interlaced()) << c.width << "x" << c.height;
        encoder.Release();
    }
    VideoEncoder refused;
    // The three refusals are an unknown layout, a width of zero and a time resolution of zero,
    // each with the other arguments valid.
    EXPECT_EQ(E_INVALIDARG, refused.Init(7, 352, 288, 25, 1, false));
    EXPECT_EQ(E_INVALIDARG, refused.Init(kYv12, 0, 288, 25, 1, false));
    EXPECT_EQ(E_INVALIDARG, refused.Init(kYv12, 352, 288, 0, 1, false));
}

TEST(Mpeg4Encoder, FlatGreyCodesOnlyDcWithNoDifference)
{
    // Each macroblock is mcbpc "1", ac_pred_flag, cbpy 0 "0011" and six DC sizes 0
    // (three bits for luma, two for chroma): 22 bits; the VOP header is 51 bits.
    EncoderRun run;
    ASSERT_EQ(S_OK, run.Start(kYv12, 352, 288));
    // A flat block of 128 has a DC value of 8 * 128 = 1024, which is also MPEG-4's starting
    // prediction, so even the first block codes no difference. The size is 1.5 bytes a pixel: full
    // luma and two quarter-size chroma planes.
    const std::vector<std::uint8_t> grey(352 * 288 * 3 / 2, 128);
    const std::vector<std::uint8_t> header = run.Header();
    const std::vector<std::uint8_t> vop = run.Picture(grey);
    // 352 x 288 holds 22 * 18 = 396 macroblocks. That makes 51 + 8,712 = 8,763 bits, rounded up to
    // 1,096 bytes.
    EXPECT_EQ((51 + 396 * 22 + 7) / 8, vop.size());

    std::vector<std::uint8_t> packet = header;
    packet.insert(packet.end(), vop.begin(), vop.end());
    const std::vector<DecodedPicture> decoded = DecodeMpeg4({packet});
    ASSERT_EQ(1u, decoded.size());
    // Equality is exact here, since a flat picture loses nothing in the transform or the
    // quantiser.
    EXPECT_EQ(std::vector<std::uint8_t>(352 * 288, 128), decoded[0].y);
    EXPECT_EQ(std::vector<std::uint8_t>(176 * 144, 128), decoded[0].u);
}

TEST(Mpeg4Encoder, ModuloTimeBaseAddsOneSecondAtThe26thPicture)
{
    EncoderRun run;
    ASSERT_EQ(S_OK, run.Start(kYv12, 32, 32));
    // The bytes are not needed, but the call begins the stream whose pictures are timed below.
    run.Header();
    const std::vector<std::uint8_t> grey(32 * 32 * 3 / 2, 128);
    for (int picture = 0; picture < 27; ++picture) {
        const std::vector<std::uint8_t> vop = run.Picture(grey);
        Mpeg4BitReader bits(AfterVopStart(vop));
        // The two bits of the picture type are 0 for an intra picture.
        EXPECT_EQ(0u, bits.Read(2));
        int seconds = 0;
        // Each 1 bit stands for a whole second gone by since the previous picture's second, and a
        // 0 ends the run. The loop consumes that 0 as well.
        while (bits.Read(1) == 1)
            ++seconds;
        EXPECT_EQ(1u, bits.Read(1));
        // Five bits match the resolution of 25; another frame rate would need another width here.
        const std::uint32_t increment = bits.Read(5);
        // Index 25 is the 26th picture: one second is signalled and the increment returns to 0.
        // Index 26 signals no second again and has increment 1, so the seconds are not a running
        // total.
        EXPECT_EQ(picture == 25 ? 1 : 0, seconds) << "picture " << picture + 1;
        EXPECT_EQ(static_cast<std::uint32_t>(picture % 25), increment) << "picture " << picture + 1;
    }
}

TEST(Mpeg4Encoder, TestPatternsDecodeAbove40Db)
{
    constexpr int kWidth = 720;
    constexpr int kHeight = 576;
    const std::vector<std::uint8_t> yv12 = FfmpegPicture("yuv420p", kWidth, kHeight);
    ASSERT_EQ(static_cast<std::size_t>(kWidth * kHeight * 3 / 2), yv12.size());
    // ffmpeg's yuv420p is Y, U, V: as YV12 the chroma planes change places.
    std::vector<std::uint8_t> asYv12(yv12.begin(), yv12.begin() + kWidth * kHeight);
    // The U plane starts at byte 414,720 and each chroma plane has 103,680 bytes. V is appended
    // first, then U.
    const auto u = yv12.begin() + kWidth * kHeight;
    const auto v = u + kWidth * kHeight / 4;
    asYv12.insert(asYv12.end(), v, v + kWidth * kHeight / 4);
    asYv12.insert(asYv12.end(), u, v);
    {
        EncoderRun run;
        ASSERT_EQ(S_OK, run.Start(kYv12, kWidth, kHeight));
        const std::vector<DecodedPicture> decoded = DecodeMpeg4({run.FirstPacket(asYv12)});
        ASSERT_EQ(1u, decoded.size());
        const double luma = Psnr(decoded[0].y, std::span(yv12).first(kWidth * kHeight));
        // The decoded U is compared with ffmpeg's own U plane, so exchanged chroma planes would
        // show up as a low figure.
        const double chroma = Psnr(decoded[0].u, std::span(yv12).subspan(kWidth * kHeight, kWidth * kHeight / 4));
        std::printf("YV12 720 x 576: luma %.2f dB, chroma %.2f dB\n", luma, chroma);
        // With a peak of 255, 40 dB means a root mean square error of about 2.55 levels.
        EXPECT_GE(luma, 40.0);
        EXPECT_GE(chroma, 40.0);
    }
    {
        // ffmpeg's bgra rows run top-down: the flip turns them the right way up.
        const std::vector<std::uint8_t> bgra = FfmpegPicture("bgra", kWidth, kHeight);
        ASSERT_EQ(static_cast<std::size_t>(kWidth * kHeight * 4), bgra.size());
        EncoderRun run;
        ASSERT_EQ(S_OK, run.Start(kRgb32, kWidth, kHeight));
        const std::vector<DecodedPicture> decoded = DecodeMpeg4({run.FirstPacket(bgra, true)});
        ASSERT_EQ(1u, decoded.size());
        const double luma = Psnr(decoded[0].y, LumaOfBgra(bgra, kWidth, kHeight));
        std::printf("RGB32 720 x 576: luma %.2f dB\n", luma);
        EXPECT_GE(luma, 40.0);
    }
}

TEST(Mpeg4Encoder, InterlacedStreamDecodes)
{
    constexpr int kWidth = 720;
    constexpr int kHeight = 576;
    std::vector<std::uint8_t> picture(kWidth * kHeight * 3 / 2, 128);
    // Alternate lines of two fields make field DCT the better choice.
    for (int row = 0; row < kHeight; ++row) {
        // Even rows run from 200 down to 137 and odd rows from 40 up to 103, so neighbouring lines
        // differ by 34 to 160. Within one field all rows are equal, which leaves no vertical
        // detail to code.
        for (int x = 0; x < kWidth; ++x)
            picture[row * kWidth + x] = static_cast<std::uint8_t>(row % 2 ? 40 + x % 64 : 200 - x % 64);
    }
    EncoderRun run;
    ASSERT_EQ(S_OK, run.Start(kYv12, kWidth, kHeight, 25, 1, true));
    // The request alone does not guarantee interlacing, so this is checked before the decoded
    // picture is judged.
    ASSERT_TRUE(run.encoder.Interlaced());
    const std::vector<DecodedPicture> decoded = DecodeMpeg4({run.FirstPacket(picture)});
    ASSERT_EQ(1u, decoded.size());
    EXPECT_TRUE(decoded[0].interlaced);
    const double luma = Psnr(decoded[0].y, std::span(picture).first(kWidth * kHeight));
    std::printf("interlaced 720 x 576: luma %.2f dB\n", luma);
    EXPECT_GE(luma, 40.0);
}

TEST(Mpeg4Encoder, NoisePictureStaysWithinTheOwnersBuffer)
{
    constexpr int kWidth = 720;
    constexpr int kHeight = 576;
    // A fixed seed gives the same noise, and so the same packet size, on each run.
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(kWidth * kHeight * 3 / 2);
    for (std::uint8_t& value : noise)
        value = static_cast<std::uint8_t>(random());
    EncoderRun run;
    ASSERT_EQ(S_OK, run.Start(kYv12, kWidth, kHeight));
    const std::vector<std::uint8_t> packet = run.FirstPacket(noise);
    std::printf("noise 720 x 576 at QP 2: %zu bytes of %zu\n", packet.size(), OutputCapacity(kWidth, kHeight));
    EXPECT_LT(packet.size(), OutputCapacity(kWidth, kHeight));
    // Every escape mode and many codes are needed: the decoder reads the same picture.
    const std::vector<DecodedPicture> decoded = DecodeMpeg4({packet});
    ASSERT_EQ(1u, decoded.size());
    EXPECT_GE(Psnr(decoded[0].y, std::span(noise).first(kWidth * kHeight)), 40.0);

    // A buffer too small for the picture fails it without writing past its end.
    std::vector<std::uint8_t> small(1000);
    // The same encoder goes on with a new buffer of 1,000 bytes, far less than this noise needs.
    run.encoder.SetOutputBuffer(small.data(), small.size());
    // S_FALSE passes the SUCCEEDED macro, so a caller has to compare with S_OK to notice that the
    // picture did not fit. FinishOutput then reports no bytes, so no partial picture can be sent
    // on.
    EXPECT_EQ(S_FALSE, run.encoder.EncodeFrame(noise.data(), false));
    EXPECT_EQ(0u, run.encoder.FinishOutput());
}

TEST(Mpeg4Encoder, YuyvPictureIsCoded104Wide)
{
    constexpr int kWidth = 100;
    constexpr int kHeight = 48;
    std::vector<std::uint8_t> yuy2(kWidth * kHeight * 2);
    // Four bytes, Y U Y V, describe two pixels. A row of 200 bytes has 50 such groups, so the ramp
    // from 60 to 109 starts again on each row and all rows are equal.
    for (std::size_t i = 0; i < yuy2.size(); i += 4) {
        yuy2[i] = yuy2[i + 2] = static_cast<std::uint8_t>(60 + (i / 4) % 50);
        yuy2[i + 1] = 100;
        yuy2[i + 3] = 160;
    }
    EncoderRun run;
    ASSERT_EQ(S_OK, run.Start(kYuy2, kWidth, kHeight));
    const std::vector<DecodedPicture> decoded = DecodeMpeg4({run.FirstPacket(yuy2)});
    ASSERT_EQ(1u, decoded.size());
    EXPECT_EQ(104, decoded[0].width);
    EXPECT_EQ(kHeight, decoded[0].height);
    EXPECT_NEAR(100, decoded[0].u[10], 2);
    EXPECT_NEAR(160, decoded[0].v[10], 2);
    // Luma takes every second byte, so pixel 10 is byte 20: group 5, with the value 65.
    EXPECT_NEAR(yuy2[20], decoded[0].y[10], 3);
}

TEST(Mpeg4Encoder, ForwardDctIsOrthonormal)
{
    std::int16_t flat[64];
    std::fill(std::begin(flat), std::end(flat), 200);
    ForwardDct8x8(flat);
    // With orthonormal scaling the DC value is the sum divided by 8: 64 * 200 / 8 = 1,600. A flat
    // block leaves the other 63 coefficients at exactly zero.
    EXPECT_EQ(1600, flat[0]);
    EXPECT_TRUE(std::all_of(flat + 1, flat + 64, [](std::int16_t c) { return c == 0; }));

    std::mt19937 random(3);
    const double pi = std::numbers::pi;
    for (int trial = 0; trial < 50; ++trial) {
        std::int16_t block[64];
        for (std::int16_t& value : block)
            value = static_cast<std::int16_t>(random() % 256);
        double reference[64];
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) {
                // The reference is the plain definition of the transform, summed over all 64
                // samples for each coefficient. It has to be finished before ForwardDct8x8 runs,
                // because that replaces the block in place.
                double sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        sum += block[y * 8 + x] * std::cos((2 * x + 1) * u * pi / 16)
                            * std::cos((2 * y + 1) * v * pi / 16);
                // Frequency 0 is scaled by the square root of 1/8 and the others by 1/2 in each
                // direction; these factors make the transform orthonormal.
                reference[v * 8 + u] = sum * (u == 0 ? std::sqrt(0.125) : 0.5) * (v == 0 ? std::sqrt(0.125) : 0.5);
            }
        }
        ForwardDct8x8(block);
        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR(reference[i], block[i], 2.0) << "coefficient " << i;
    }
}

TEST(Mpeg4Encoder, IntraCoefficientCodesArePrefixFree)
{
    struct Entry {
        std::uint32_t code;
        int length;
    };
    // The escape code shares the code space with the coefficient codes, so it takes part in the
    // comparison.
    std::vector<Entry> entries = {{mpeg4::kCoefficientEscape.code, mpeg4::kCoefficientEscape.length}};
    for (int last = 0; last < 2; ++last) {
        for (int run = 0; run < 64; ++run) {
            // A maximum level of 0 skips the run altogether, so only combinations with a code of
            // their own are collected.
            for (int level = 1; level <= mpeg4::IntraMaxLevel(last, run); ++level) {
                const Mpeg4Code code = mpeg4::IntraCoefficient(last, run, level);
                ASSERT_NE(0, code.length);
                // With the sign bit.
                entries.push_back({static_cast<std::uint32_t>(code.code) << 1, code.length + 1});
                entries.push_back({(static_cast<std::uint32_t>(code.code) << 1) | 1, code.length + 1});
            }
        }
    }
    // There are 102 combinations, each entered with both signs, plus the escape: 205 entries.
    EXPECT_EQ(1 + 2 * 102, static_cast<int>(entries.size()));
    double kraft = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Kraft's sum adds 2 to the power of minus the length for each code, and a prefix-free set
        // cannot exceed 1. The two signed forms of "10", three bits each, already use 1/4.
        kraft += std::ldexp(1.0, -entries[i].length);
        for (std::size_t j = 0; j < entries.size(); ++j) {
            // Skipping shorter partners keeps the shift below from going negative; such a pair is
            // tested when the indices are the other way round. Equal lengths shift by 0, which
            // also catches duplicates.
            if (i == j || entries[j].length < entries[i].length)
                continue;
            ASSERT_NE(entries[i].code, entries[j].code >> (entries[j].length - entries[i].length))
                << "code " << i << " is a prefix of code " << j;
        }
    }
    EXPECT_LE(kraft, 1.0);
}

TEST(Mpeg4Encoder, EscapeModes)
{
    struct Case {
        int last, run, level;
        const char* bits;
    };
    const Case cases[] = {
        // Its own code: (0, 0, 1) "10", sign.
        {0, 0, 1, "100"},
        {0, 0, -1, "101"},
        // Mode 1: level 28 at run 0 is 27 + (0, 0, 1).
        {0, 0, 28,
         "0000011"
         "0"
         "10"
         "0"},
        // Mode 2: run 15 at level 1 is 14 + 1 + (0, 0, 1).
        {0, 15, 1,
         "0000011"
         "10"
         "10"
         "0"},
        // Mode 3: last, run 30 in 6 bits, marker, level -5 in 12 bits, marker.
        {1, 30, -5,
         "0000011"
         "11"
         "1"
         "011110"
         "1"
         "111111111011"
         "1"},
    };
    for (const Case& c : cases) {
        std::uint8_t bytes[16] = {};
        Mpeg4BitWriter writer;
        // The longest case has 7 + 2 + 1 + 6 + 1 + 12 + 1 = 30 bits, well within 16 bytes. Its
        // level is in two's complement: 4096 - 5 = 4091 is 111111111011.
        writer.Reset(bytes, sizeof bytes);
        mpeg4::WriteIntraEvent(writer, c.last, c.run, c.level);
        const std::string expected = c.bits;
        const std::size_t size = writer.Finish();
        std::string written;
        // Bits are read from the top of each byte down: bit 9 is bit 6 of byte 1.
        for (std::size_t i = 0; i < size * 8; ++i)
            written += (bytes[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
        // Finish completes the last byte, so only the leading bits are compared and the fill is
        // left out. The size check then expects whole bytes: 3 bits take 1, 11 bits take 2 and 30
        // bits take 4.
        EXPECT_EQ(expected, written.substr(0, expected.size())) << c.last << " " << c.run << " " << c.level;
        EXPECT_EQ((expected.size() + 7) / 8, size);
    }
}
