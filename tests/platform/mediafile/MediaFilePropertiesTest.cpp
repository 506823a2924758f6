// The read-outs of files that ffmpeg makes at test time, each compared with what
// ffprobe reports for the same file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mediafile/MediaFile.h"
#include "platform/mediafile/MediaLog.h"
#include "platform/text/Utf.h"
#include "support/MediaFileSamples.h"
#include "support/MediaTools.h"

namespace {

using test_support::RunFfmpeg;
using test_support::TemporaryFolder;
using Json = nlohmann::json;

using Sample = test_support::MediaFileSample;

// Guards the warnings below, which outlive a single test and are shared by all samples run in this
// process.
std::mutex warningsLock;
std::vector<std::string> warnings;

void CollectWarning(std::string_view line)
{
    std::lock_guard<std::mutex> hold(warningsLock);
    warnings.emplace_back(line);
}

// A value that ffprobe does not report stays 0 or empty, and the reader is expected to give the
// same.
struct Expected {
    double seconds = 0;
    double bitRate = 0;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int width = 0;
    int height = 0;
    std::string title;
};

// ffprobe writes some numbers as JSON strings, such as a sample rate of "44100", and others as
// plain numbers, such as 2 channels, so both forms are taken. A missing key gives 0.
int Number(const Json& object, const char* key)
{
    if (!object.contains(key))
        return 0;
    const Json& value = object[key];
    return value.is_string() ? std::atoi(value.get<std::string>().c_str()) : value.get<int>();
}

// For fields that ffprobe writes as strings, such as duration and bit_rate; a plain number here
// would make the JSON library throw. A missing key gives 0.
double Decimal(const Json& object, const char* key)
{
    return object.contains(key) ? std::atof(object[key].get<std::string>().c_str()) : 0.0;
}

// The container's duration and bit rate, else the stream's; the first audio stream's
// sample values; the first video stream that is not an attached picture, in display pixels.
Expected FromFfprobe(const std::string& json, bool audio)
{
    const Json probe = Json::parse(json);
    const Json& format = probe["format"];
    Expected expected;
    expected.seconds = Decimal(format, "duration");
    expected.bitRate = Decimal(format, "bit_rate");
    if (format.contains("tags")) {
        for (const auto& [key, value] : format["tags"].items()) {
            // Tag names keep the spelling of the container, so both forms occur.
            if (key == "title" || key == "TITLE")
                expected.title = value.get<std::string>();
        }
    }
    // Only the first stream of each kind counts; later ones must not overwrite its values.
    bool audioSeen = false;
    bool videoSeen = false;
    for (const Json& stream : probe["streams"]) {
        const std::string type = stream["codec_type"];
        if (type == "audio" && !audioSeen) {
            audioSeen = true;
            expected.sampleRate = Number(stream, "sample_rate");
            expected.channels = Number(stream, "channels");
            // Some files have no bit rate for the container; the first sound stream's then stands
            // in.
            if (expected.bitRate == 0)
                expected.bitRate = Decimal(stream, "bit_rate");
            // The raw depth is the real one where samples sit in a wider type: 24-bit FLAC decodes
            // into 32-bit samples but reports 24 here. Plain PCM usually lacks the field, so 0
            // falls through to bits_per_sample.
            const int raw = Number(stream, "bits_per_raw_sample");
            expected.bitsPerSample = raw > 0 ? raw : Number(stream, "bits_per_sample");
        }
        // A cover does not set videoSeen, so a real video stream after it is still found. For
        // audio samples the size stays 0x0.
        if (type == "video" && !videoSeen && !audio && Number(stream["disposition"], "attached_pic") == 0) {
            videoSeen = true;
            expected.width = Number(stream, "width");
            expected.height = Number(stream, "height");
            // Pixels need not be square, and only the width is stretched: 720 stored pixels at
            // "64:45" are shown as 720 * 64 / 45 = 1024. atoi stops at the colon, which leaves the
            // numerator. An unknown ratio such as "0:1" keeps the stored width.
            const std::string aspect = stream.value("sample_aspect_ratio", "1:1");
            const int numerator = std::atoi(aspect.c_str());
            const int denominator = std::atoi(aspect.substr(aspect.find(':') + 1).c_str());
            if (numerator > 0 && denominator > 0)
                expected.width = static_cast<int>(std::lround(double(expected.width) * numerator / denominator));
        }
    }
    return expected;
}

// Decided by the file name alone: any ending other than the two listed counts as lossy, so a new
// lossless sample format has to be added here.
bool IsLossy(const std::string& name)
{
    for (const char* lossless : {".flac", ".wav"}) {
        if (name.ends_with(lossless))
            return false;
    }
    return true;
}

class MediaFilePropertiesTest : public ::testing::TestWithParam<Sample> {};

TEST_P(MediaFilePropertiesTest, MatchesFfprobe)
{
    const Sample& sample = GetParam();
    TemporaryFolder folder("lumaro-dshow");
    const std::string path = folder.File(sample.name);
    ASSERT_TRUE(RunFfmpeg(sample.arguments + " '" + path + "'"));
    const std::string json = test_support::FfprobeJson(path);
    ASSERT_FALSE(json.empty());
    const Expected expected = FromFfprobe(json, sample.audio);

    MediaFileOptions options;
    options.audioOnly = sample.audio;
    std::unique_ptr<MediaFile> file;
    SetMediaLogSink(CollectWarning);
    const HRESULT opened = MediaFile::Open(Utf8ToWide(path), options, &file);
    // The sink is removed before the result is asserted, so a failed open does not leave the
    // collector installed for later tests.
    SetMediaLogSink(nullptr);
    ASSERT_EQ(opened, S_OK);
    {
        // FFmpeg takes every option the reader gives it.
        std::lock_guard<std::mutex> hold(warningsLock);
        for (const std::string& warning : warnings)
            EXPECT_EQ(warning.find("option"), std::string::npos) << warning;
        // The next sample must not be blamed for these lines.
        warnings.clear();
    }
    const MediaProperties& properties = file->Properties();

    // Guards the comparisons below: if ffprobe had found no duration, two zeros would agree.
    EXPECT_GT(expected.seconds, 1.0);
    // The duration is in units of 100 ns, so 1e7 of them make a second; the two may differ by 50
    // ms.
    EXPECT_NEAR(properties.duration / 1e7, expected.seconds, 0.05);
    EXPECT_GT(properties.bitRate, 0);
    // Two percent plus one bit per second: for 128000 the reader may be off by 2561.
    EXPECT_NEAR(properties.bitRate, expected.bitRate, expected.bitRate * 0.02 + 1);
    EXPECT_EQ(properties.sampleRate, expected.sampleRate);
    EXPECT_EQ(properties.channels, expected.channels);
    // A lossy codec has no sample depth of its own, so the reader must report 0 there, whatever
    // ffprobe says.
    EXPECT_EQ(properties.bitsPerSample, IsLossy(sample.name) ? 0 : expected.bitsPerSample);
    EXPECT_EQ(properties.width, expected.width);
    EXPECT_EQ(properties.height, expected.height);
    EXPECT_EQ(WideToUtf8(properties.title), expected.title);
    EXPECT_EQ(file->HasVideo(), !sample.audio);

    // Zero is a valid expectation, so a negative value marks a sample that sets none. The fixed
    // numbers check the reader independently of ffprobe and of the conversion above.
    if (sample.bitsPerSample >= 0) {
        EXPECT_EQ(properties.bitsPerSample, sample.bitsPerSample);
    }
    if (sample.width >= 0) {
        EXPECT_EQ(properties.width, sample.width);
        EXPECT_EQ(properties.height, sample.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, MediaFilePropertiesTest, ::testing::ValuesIn(test_support::MediaFileSamples()),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                             std::string name = info.param.name;
                             // A gtest parameter name may hold only letters, digits and
                             // underscores, so "a.mp3" becomes "a_mp3". The results must also
                             // differ from one another.
                             for (char& c : name) {
                                 if (c == '.')
                                     c = '_';
                             }
                             return name;
                         });

} // namespace
