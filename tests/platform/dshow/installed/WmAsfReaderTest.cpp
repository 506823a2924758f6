/*
 * Makes short ffmpeg clips, loads them into a WmAsfReader and compares what its Windows Media
 * interfaces answer: play mode, download progress, header attributes and protocol name. The
 * fixture's Open produces a loaded reader; Read then fetches one attribute from its header and
 * ValueOf turns the bytes into a number. One test gives the reader input it has to refuse and
 * checks that it still answers afterwards. The protocol helpers are plain functions and are tested
 * without a reader first, then once through one.
 */
#include "platform/dshow/installed/WmAsfReader.h"

#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/ReaderProtocol.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using test_support::RunFfmpeg;

// ASF durations count units of 100 nanoseconds. It is a double because it scales both the expected
// value and the tolerance of a floating-point comparison.
constexpr double kAsfSecond = 1e7;

// Outcome of one look-up. The type and value mean something only when the result is a success;
// after a failed size query the value stays empty.
struct Attribute {
    HRESULT result;
    WMT_ATTR_DATATYPE type;
    std::vector<BYTE> value;
};

// Asks twice: a null buffer yields the type and the byte length, then the sized buffer is filled.
// The stream number is a by-value parameter, so whatever the interface writes through its address
// stays in here.
Attribute Read(IWMHeaderInfo& header, WORD stream, const wchar_t* name)
{
    Attribute attribute{};
    WORD length = 0;
    attribute.result = header.GetAttributeByName(&stream, name, &attribute.type, nullptr, &length);
    if (FAILED(attribute.result))
        return attribute;
    // The second call takes the length as the buffer's capacity, so the buffer has to be that
    // large before it is made.
    attribute.value.resize(length);
    attribute.result = header.GetAttributeByName(&stream, name, &attribute.type, attribute.value.data(), &length);
    return attribute;
}

template <class T>
T ValueOf(const Attribute& attribute)
{
    T value{};
    // A wrong size is recorded as a failure and the zero value returned, so the copy never reads
    // past the end of the bytes.
    EXPECT_EQ(attribute.value.size(), sizeof(T));
    if (attribute.value.size() == sizeof(T))
        std::memcpy(&value, attribute.value.data(), sizeof(T));
    return value;
}

class WmAsfReaderTest : public ::testing::Test {
protected:
    // Appends the title and the quoted output path to the recipe, so a recipe holds just inputs
    // and codecs; ffmpeg picks the container from the name's extension. Failures here are EXPECTs,
    // so a reader comes back even when its load failed and the caller's own checks still run.
    ComPtr<WmAsfReader> Open(const std::string& name, const std::string& recipe)
    {
        const std::string path = folder_.File(name);
        EXPECT_TRUE(RunFfmpeg(recipe + " -metadata title='Evening news' '" + path + "'")) << name;
        auto reader = MakeComObject<WmAsfReader>();
        EXPECT_EQ(reader->Load(Utf8ToWide(path).c_str(), nullptr), S_OK) << name;
        return reader;
    }

    test_support::TemporaryFolder folder_{"lumaro-asf"};
};

TEST_F(WmAsfReaderTest, ReportsTheHeaderAttributesAndPlayModeOfALocalFile)
{
    struct Case {
        const char* name;
        const char* recipe;
        // The stream with a sample aspect ratio, 0 for none.
        WORD aspectStream;
    };
    // Only the clip has a picture, and setsar gives it the 4:3 sample shape looked for below. Its
    // video is the first input and so becomes stream 1.
    const Case cases[] = {
        {"clip.wmv",
         "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i sine=duration=3 -vf setsar=4/3 "
         "-c:v wmv2 -b:v 300k -c:a wmav2 -b:a 64k",
         1},
        {"song.wma", "-f lavfi -i sine=frequency=1000:duration=3 -c:a wmav2 -b:a 64k", 0},
    };
    for (const Case& c : cases) {
        ComPtr<WmAsfReader> reader = Open(c.name, c.recipe);
        ComPtr<IWMReaderAdvanced2> advanced;
        ComPtr<IWMHeaderInfo> header;
        ASSERT_EQ(reader.As(&advanced), S_OK);
        ASSERT_EQ(reader.As(&header), S_OK);

        WMT_PLAY_MODE mode{};
        ASSERT_EQ(advanced->GetPlayMode(&mode), S_OK);
        EXPECT_EQ(mode, WMT_PLAY_MODE_DOWNLOAD) << c.name;
        // Starts at a value the check would reject, so the 100 has to come from the call.
        DWORD percent = 0;
        QWORD bytes = 0;
        QWORD left = 1;
        ASSERT_EQ(advanced->GetDownloadProgress(&percent, &bytes, &left), S_OK);
        EXPECT_EQ(percent, 100u);
        EXPECT_GT(bytes, 0u);

        // Stream 0 asks for attributes of the file as a whole, not of one of its streams.
        const Attribute title = Read(*header, 0, L"Title");
        ASSERT_EQ(title.result, S_OK) << c.name;
        EXPECT_EQ(title.type, WMT_TYPE_STRING);
        // Building the string from a bare pointer reads up to a terminator, so the value has to
        // include its closing null character.
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(title.value.data())), L"Evening news");
        const Attribute bitrate = Read(*header, 0, L"Bitrate");
        ASSERT_EQ(bitrate.result, S_OK) << c.name;
        EXPECT_EQ(bitrate.type, WMT_TYPE_DWORD);
        // Half of the 64k asked for the audio alone: low enough for an encoder that misses its
        // target, high enough to catch a missing or misread value.
        EXPECT_GT(ValueOf<DWORD>(bitrate), 32000u) << c.name;
        const Attribute duration = Read(*header, 0, L"Duration");
        ASSERT_EQ(duration.result, S_OK) << c.name;
        EXPECT_EQ(duration.type, WMT_TYPE_QWORD);
        // Three seconds are 30,000,000 units; anything from 25,000,000 to 35,000,000 passes,
        // because encoders pad the end.
        EXPECT_NEAR(static_cast<double>(ValueOf<QWORD>(duration)), 3.0 * kAsfSecond, 0.5 * kAsfSecond) << c.name;

        // The first stream with both aspect attributes, as a player looks for it.
        WORD found = 0;
        // ASF numbers streams from 1 to 63. For the song none of them matches, so all are asked
        // and found stays 0.
        for (WORD stream = 1; stream <= 63 && !found; ++stream) {
            const Attribute x = Read(*header, stream, L"AspectRatioX");
            const Attribute y = Read(*header, stream, L"AspectRatioY");
            if (x.result == S_OK && y.result == S_OK && x.type == WMT_TYPE_DWORD && y.type == WMT_TYPE_DWORD) {
                found = stream;
                EXPECT_EQ(ValueOf<DWORD>(x), 4u);
                EXPECT_EQ(ValueOf<DWORD>(y), 3u);
            }
        }
        EXPECT_EQ(found, c.aspectStream) << c.name;

        WMT_ATTR_DATATYPE type{};
        // Two bytes cannot hold the eight of a QWORD. The call must fail and still replace the
        // length with the 8 it needs, so that a caller can retry.
        BYTE small[2];
        WORD length = sizeof(small);
        WORD file = 0;
        EXPECT_EQ(header->GetAttributeByName(&file, L"Duration", &type, small, &length), E_INVALIDARG);
        EXPECT_EQ(length, sizeof(QWORD));
        // A name the file does not carry fails in the size query already, which is how Read tells
        // a missing attribute from an empty one.
        EXPECT_EQ(header->GetAttributeByName(&file, L"Author", &type, nullptr, &length), E_FAIL);
    }
}

TEST_F(WmAsfReaderTest, RefusesWhatIsNoRegularFileAndHostileBytesCleanly)
{
    const std::string noise = folder_.File("noise.wmv");
    std::vector<unsigned char> bytes(20000);
    // A repeatable pattern, so a failure can be reproduced. Index 16, the first byte the header
    // leaves standing, gives 126704 >> 3 = 15838, whose low byte is 222.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>((i * 7919u) >> 3);
    // An ASF header GUID followed by nonsense.
    const unsigned char asfHeader[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    std::memcpy(bytes.data(), asfHeader, sizeof(asfHeader));
    test_support::WriteBytes(noise, bytes);
    // Begins before the first load, so log output of the libraries during any of the three
    // attempts is caught.
    test_support::StderrCapture stderrText;
    // A regular file with a valid start, a folder and a device: each must fail in Load itself.
    for (const std::string& path : {noise, folder_.Path(), std::string("/dev/null")}) {
        auto reader = MakeComObject<WmAsfReader>();
        EXPECT_TRUE(FAILED(reader->Load(Utf8ToWide(path).c_str(), nullptr))) << path;
        // Starts at 1, so the 0 must be written by the call: after a failed load the reader still
        // answers, with no attributes.
        WORD count = 1;
        EXPECT_EQ(reader->GetAttributeCount(0, &count), S_OK);
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(stderrText.Take(), "");
}

// The readers name the protocol of what they opened: https as https, whatever the case
// of the scheme; nothing else is a network protocol of theirs.
TEST_F(WmAsfReaderTest, TheProtocolNameFollowsTheUrlsScheme)
{
    const struct Case {
        const wchar_t* url;
        const wchar_t* protocol;
    } cases[] = {
        {L"http://127.0.0.1/clip.wmv", L"http"},
        {L"https://127.0.0.1/clip.wmv", L"https"},
        {L"HTTPS://127.0.0.1/clip.wmv", L"https"},
        {L"Http://127.0.0.1/clip.wmv", L"http"},
        {L"mms://127.0.0.1/clip.wmv", nullptr},
        {L"httpx://127.0.0.1/clip.wmv", nullptr},
        {L"https:/clip.wmv", nullptr},
        {L"/videos/https://clip.wmv", nullptr},
        {L"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.url));
        const wchar_t* protocol = NetworkProtocolOf(c.url);
        if (!c.protocol) {
            EXPECT_EQ(protocol, nullptr);
            continue;
        }
        ASSERT_NE(protocol, nullptr);
        EXPECT_STREQ(protocol, c.protocol);
    }

    // Lengths count characters with the terminator: "https" needs 5 + 1 = 6.
    DWORD length = 0;
    EXPECT_EQ(CopyProtocolName(L"https", nullptr, &length), S_OK);
    EXPECT_EQ(length, 6u);
    // Room for the five letters but not the terminator, so the copy is refused and the length
    // raised from 5 to 6. The next call uses that 6 as its capacity.
    wchar_t small[5];
    length = 5;
    EXPECT_EQ(CopyProtocolName(L"https", small, &length), E_INVALIDARG);
    EXPECT_EQ(length, 6u);
    wchar_t name[6];
    EXPECT_EQ(CopyProtocolName(L"https", name, &length), S_OK);
    EXPECT_STREQ(name, L"https");
    EXPECT_EQ(CopyProtocolName(L"https", name, nullptr), E_POINTER);

    // A local file is read as a file.
    ComPtr<WmAsfReader> reader = Open("song.wma", "-f lavfi -i sine=duration=1 -c:a wmav2");
    ComPtr<IWMReaderAdvanced2> advanced;
    ASSERT_EQ(reader.As(&advanced), S_OK);
    // Restores the full capacity of name, which still holds "https" from above; reading "file"
    // afterwards shows that the call really wrote to it.
    length = 6;
    ASSERT_EQ(advanced->GetProtocolName(name, &length), S_OK);
    EXPECT_STREQ(name, L"file");
}

} // namespace
