#include "Lumaro/graph/sources/AsfReaderFilter.h"

#include "Lumaro/graph/sources/SplitterTestHelpers.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/PcmFormat.h"
#include "platform/dshow/installed/XcardDisplayFlag.h"
#include "platform/sound/DirectSound.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using splitter_test::kSecond;
using splitter_test::ReceivedSample;
using splitter_test::RecordingSink;
using test_support::RunFfmpeg;

// The filter loaded with a file and a recording sink on each pin.
class AsfChain {
public:
    HRESULT Load(const std::string& name)
    {
        HRESULT hr = S_OK;
        filter = CreateAsfReaderFilter(nullptr, &hr);
        if (FAILED(hr))
            return hr;
        return filter->Load(Utf8ToWide(name).c_str(), nullptr);
    }
    HRESULT Connect()
    {
        for (int index = 0; index < filter->GetPinCount(); ++index) {
            auto sink = MakeComObject<RecordingSink>();
            HRESULT hr = filter->GetPin(index)->Connect(sink->Input(), nullptr);
            if (FAILED(hr))
                return hr;
            sinks.push_back(sink);
        }
        return S_OK;
    }
    HRESULT Run()
    {
        for (auto& sink : sinks)
            sink->Run(0);
        return filter->Run(0);
    }
    bool RunToEnd()
    {
        if (FAILED(Run()))
            return false;
        for (auto& sink : sinks) {
            if (!sink->WaitFor([](const auto&, bool ended) { return ended; }))
                return false;
        }
        return true;
    }
    AsfReaderPin& Pin(int index) { return *static_cast<AsfReaderPin*>(filter->GetPin(index)); }
    ComPtr<IMediaSeeking> Seeking(int index)
    {
        ComPtr<IMediaSeeking> seeking;
        filter->GetPin(index)->QueryInterface(IMediaSeeking::Iid, reinterpret_cast<void**>(seeking.GetAddressOf()));
        return seeking;
    }
    ~AsfChain()
    {
        for (auto& sink : sinks)
            sink->Stop();
        if (filter)
            filter->Stop();
        for (size_t index = 0; index < sinks.size(); ++index) {
            sinks[index]->Input()->Disconnect();
            filter->GetPin(static_cast<int>(index))->Disconnect();
        }
    }

    ComPtr<AsfReaderFilter> filter;
    std::vector<ComPtr<RecordingSink>> sinks;
};

class AsfReaderFilterTest : public ::testing::Test {
protected:
    // Load reads the speakers of the default sound device.
    void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
    std::string Make(const std::string& name, const std::string& recipe)
    {
        const std::string path = folder_.File(name);
        EXPECT_TRUE(RunFfmpeg(recipe + " '" + path + "'")) << name;
        return path;
    }
    // Two seconds of 160x120 video at 25 frames a second and mono sound.
    std::string MakeClip()
    {
        return Make("clip.wmv",
                    "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
                    "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:v wmv2 -c:a wmav2");
    }

    test_support::TemporaryFolder folder_{"lumaro-asfsource"};
};

TEST_F(AsfReaderFilterTest, FirstVideoAndFirstAudioOutputGetThePins)
{
    const std::string path =
        Make("multi.wmv",
             "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 "
             "-f lavfi -i testsrc=size=96x64:rate=25:duration=1 -f lavfi -i sine=frequency=880:duration=1 "
             "-map 0 -map 1 -map 2 -map 3 -c:v wmv2 -c:a wmav2");
    AsfChain chain;
    ASSERT_EQ(chain.Load(path), S_OK);
    ASSERT_EQ(chain.filter->GetPinCount(), 2);
    EXPECT_EQ(chain.Pin(0).Name(), L"OutputVideo");
    EXPECT_EQ(chain.Pin(0).Output(), 0u);
    EXPECT_EQ(chain.Pin(1).Name(), L"OutputAudio");
    EXPECT_EQ(chain.Pin(1).Output(), 1u);
    CMediaType first;
    ASSERT_EQ(chain.Pin(0).GetMediaType(0, &first), S_OK);
    EXPECT_EQ(first.subtype, MEDIASUBTYPE_YV12);
    CMediaType beyond;
    EXPECT_EQ(chain.Pin(0).GetMediaType(2, &beyond), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(chain.Pin(0).GetMediaType(-1, &beyond), E_INVALIDARG);

    // No accelerator: its faces refuse; the time stamp hook maps all the same.
    ComPtr<IAMVideoAcceleratorNotify> accelerator;
    ASSERT_EQ(chain.Pin(0).QueryInterface(IAMVideoAcceleratorNotify::Iid,
                                          reinterpret_cast<void**>(accelerator.GetAddressOf())),
              S_OK);
    EXPECT_EQ(accelerator->SetUncompSurfacesInfo(4), E_UNEXPECTED);
    ComPtr<IWMPlayerTimestampHook> hook;
    ASSERT_EQ(chain.Pin(0).QueryInterface(IWMPlayerTimestampHook::Iid, reinterpret_cast<void**>(hook.GetAddressOf())),
              S_OK);
    REFERENCE_TIME mapped = 0;
    ASSERT_EQ(hook->MapTimestamp(3 * kSecond, &mapped), S_OK);
    EXPECT_EQ(mapped, 3 * kSecond - kSecond / 10);
    ComPtr<IWMPlayerTimestampHook> noHook;
    EXPECT_EQ(chain.Pin(1).QueryInterface(IWMPlayerTimestampHook::Iid, reinterpret_cast<void**>(noHook.GetAddressOf())),
              E_NOINTERFACE);

    EXPECT_EQ(chain.filter->Load(Utf8ToWide(path).c_str(), nullptr), VFW_E_ALREADY_CONNECTED);
    LPWSTR name = nullptr;
    ASSERT_EQ(chain.filter->GetCurFile(&name, nullptr), S_OK);
    EXPECT_EQ(WideToUtf8(name), path);
    CoTaskMemFree(name);
}

TEST_F(AsfReaderFilterTest, EveryPinEndsOnceTheClockPassesTheDuration)
{
    AsfChain chain;
    ASSERT_EQ(chain.Load(MakeClip()), S_OK);
    ASSERT_EQ(chain.Connect(), S_OK);
    ASSERT_TRUE(chain.RunToEnd());
    // The file runs 2.09 s: what the reader holds beyond the clock's last step within it
    // stays undelivered.
    const std::vector<ReceivedSample> video = chain.sinks[0]->Samples();
    ASSERT_GE(video.size(), 48u);
    EXPECT_TRUE(video.front().discontinuity);
    EXPECT_EQ(video.front().bytes.size(), 160u * 120 * 3 / 2);
    for (size_t index = 1; index < video.size(); ++index)
        EXPECT_EQ(video[index].start - video[index - 1].start, kSecond / 25);
    EXPECT_LE(video.back().start, 2 * kSecond);
    const std::vector<ReceivedSample> audio = chain.sinks[1]->Samples();
    ASSERT_FALSE(audio.empty());
    EXPECT_NEAR(static_cast<double>(audio.back().stop), 2.0 * kSecond, 0.1 * kSecond);

    WMT_PLAY_MODE mode{};
    ASSERT_EQ(chain.filter->GetPlayMode(&mode), S_OK);
    EXPECT_EQ(mode, WMT_PLAY_MODE_LOCAL);
}

TEST_F(AsfReaderFilterTest, RateDividesTheSampleTimes)
{
    const std::string path = Make("slow.wmv", "-f lavfi -i testsrc=size=64x48:rate=5:duration=11 -c:v wmv2");
    AsfChain chain;
    ASSERT_EQ(chain.Load(path), S_OK);
    ASSERT_EQ(chain.filter->GetPinCount(), 1);
    ASSERT_EQ(chain.Connect(), S_OK);
    ComPtr<IMediaSeeking> seeking = chain.Seeking(0);
    ASSERT_TRUE(seeking);
    EXPECT_EQ(seeking->SetRate(0), E_INVALIDARG);
    EXPECT_EQ(seeking->SetRate(-1), E_INVALIDARG);
    ASSERT_EQ(seeking->SetRate(2.0), S_OK);
    ASSERT_TRUE(chain.RunToEnd());
    const std::vector<ReceivedSample> video = chain.sinks[0]->Samples();
    ASSERT_EQ(video.size(), 55u);
    // The frame at 10 s.
    EXPECT_EQ(video[50].start, 5 * kSecond);
    EXPECT_EQ(video[50].stop - video[50].start, kSecond / 10);
}

TEST_F(AsfReaderFilterTest, SeekWhilePausedRestartsTheReaderThere)
{
    AsfChain chain;
    ASSERT_EQ(chain.Load(MakeClip()), S_OK);
    ASSERT_EQ(chain.Connect(), S_OK);
    for (auto& sink : chain.sinks)
        sink->Pause();
    ASSERT_EQ(chain.filter->Pause(), S_OK);
    ASSERT_TRUE(chain.sinks[0]->WaitFor([](const auto& samples, bool) { return samples.size() >= 3; }));
    LONGLONG start = kSecond;
    ComPtr<IMediaSeeking> seeking = chain.Seeking(0);
    ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_GE(chain.sinks[0]->Flushes(), 1);
    ASSERT_TRUE(chain.RunToEnd());
    const std::vector<ReceivedSample> video = chain.sinks[0]->Samples();
    // After the flush: times from 0 at the new start, up to the end of the file.
    const auto restart = std::find_if(video.begin(), video.end(), [](const auto& s) { return s.discontinuity; });
    ASSERT_NE(restart, video.end());
    // The first picture shown at the new start may begin just before it.
    EXPECT_GT(restart->start, -kSecond / 25);
    EXPECT_LE(restart->start, 0);
    EXPECT_GT(video.back().start, kSecond / 2);
}

TEST_F(AsfReaderFilterTest, HeaderAttributesReadThroughTheFilter)
{
    const std::string path =
        Make("aspect.wmv", "-f lavfi -i testsrc=size=720x576:rate=25:duration=1 -vf setsar=4/3 -c:v wmv2");
    AsfChain chain;
    ASSERT_EQ(chain.Load(path), S_OK);
    ComPtr<IWMHeaderInfo> header;
    ASSERT_EQ(chain.filter->QueryInterface(IWMHeaderInfo::Iid, reinterpret_cast<void**>(header.GetAddressOf())), S_OK);
    for (const auto& [name, expected] : {std::pair{L"AspectRatioX", 4u}, std::pair{L"AspectRatioY", 3u}}) {
        WORD stream = 1;
        DWORD value = 0;
        WORD length = sizeof(value);
        WMT_ATTR_DATATYPE type;
        ASSERT_EQ(header->GetAttributeByName(&stream, name, &type, reinterpret_cast<BYTE*>(&value), &length), S_OK);
        EXPECT_EQ(value, expected);
    }
    ComPtr<IWMReader> reader;
    ComPtr<IServiceProvider> services;
    ASSERT_EQ(chain.filter->QueryInterface(IServiceProvider::Iid, reinterpret_cast<void**>(services.GetAddressOf())),
              S_OK);
    EXPECT_EQ(services->QueryService(GUID{}, IWMReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf())), S_OK);

    auto unloaded = CreateAsfReaderFilter(nullptr, nullptr);
    WORD count = 0;
    EXPECT_EQ(unloaded->GetAttributeCount(0, &count), E_UNEXPECTED);
    WMT_PLAY_MODE mode;
    EXPECT_EQ(unloaded->GetPlayMode(&mode), E_UNEXPECTED);
    EXPECT_EQ(unloaded->QueryService(GUID{}, IWMReader::Iid, reinterpret_cast<void**>(reader.ReleaseAndGetAddressOf())),
              E_UNEXPECTED);
    EXPECT_EQ(unloaded->SetUserProvidedClock(TRUE), E_NOTIMPL);
}

TEST_F(AsfReaderFilterTest, NetworkItemRunsOnTheReadersClock)
{
    test_support::TestHttpServer server;
    ASSERT_NE(server.Port(), 0);
    server.Add(test_support::HttpReply::Ranged(test_support::ReadText(MakeClip()), "video/x-ms-wmv"));
    AsfChain chain;
    ASSERT_EQ(chain.Load(server.Url("/clip.wmv")), S_OK);
    ComPtr<IWMReaderAdvanced> advanced;
    ASSERT_EQ(
        chain.filter->QueryService(GUID{}, IWMReaderAdvanced::Iid, reinterpret_cast<void**>(advanced.GetAddressOf())),
        S_OK);
    BOOL userClock = TRUE;
    ASSERT_EQ(advanced->GetUserProvidedClock(&userClock), S_OK);
    EXPECT_FALSE(userClock);
    // Without the user clock the reader takes no DeliverTime.
    EXPECT_EQ(advanced->DeliverTime(kSecond), E_UNEXPECTED);
    WMT_PLAY_MODE mode{};
    ASSERT_EQ(chain.filter->GetPlayMode(&mode), S_OK);
    EXPECT_EQ(mode, WMT_PLAY_MODE_STREAMING);
    ASSERT_EQ(chain.Connect(), S_OK);
    ASSERT_TRUE(chain.RunToEnd());
    EXPECT_EQ(chain.sinks[0]->Samples().size(), 50u);
}

TEST_F(AsfReaderFilterTest, DamagedOrMissingFilesMakeNoPins)
{
    const std::vector<unsigned char> clip = test_support::ReadBytes(MakeClip());
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty.wmv", {}},
        {"cut.wmv", std::vector<unsigned char>(clip.begin(), clip.begin() + 300)},
        {"noise.asf", std::vector<unsigned char>(4096, 0x3C)},
    };
    for (const auto& c : cases) {
        const std::string path = folder_.File(c.name);
        test_support::WriteBytes(path, c.bytes);
        AsfChain chain;
        EXPECT_TRUE(FAILED(chain.Load(path))) << c.name;
        EXPECT_EQ(chain.filter->GetPinCount(), 0) << c.name;
    }
    AsfChain missing;
    EXPECT_TRUE(FAILED(missing.Load(folder_.File("missing.wmv"))));
}

TEST_F(AsfReaderFilterTest, CallbacksWithoutOwnerDoNothing)
{
    ComPtr<AsfReaderCallback> callback = MakeComObject<AsfReaderCallback>();
    EXPECT_EQ(callback->OnStatus(WMT_EOF, S_OK, WMT_TYPE_DWORD, nullptr, nullptr), S_OK);
    EXPECT_EQ(callback->OnSample(0, 0, 0, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(callback->OnTime(0, nullptr), S_OK);
    ComPtr<INSSBuffer> buffer;
    EXPECT_EQ(callback->AllocateForOutput(0, 16, buffer.GetAddressOf(), nullptr), E_UNEXPECTED);
}

// The Xcard display flag is process-wide and never cleared, so its case has a suite,
// and with it a process, of its own.
class AsfReaderXcardDisplayTest : public AsfReaderFilterTest {
protected:
    void TearDown() override { SetSpeakerChannels(2); }
};

// On 5.1 speakers the audio output takes its discrete channels, unless pictures go to
// the Xcard: then it keeps the default stereo layout.
TEST_F(AsfReaderXcardDisplayTest, TheXcardDisplayKeepsTheDefaultAudioLayout)
{
    ASSERT_TRUE(SetSpeakerChannels(6));
    const std::string path =
        Make("surround.asf", "-f lavfi -i sine=frequency=440:duration=1 -ac 6 -c:a ac3 -b:a 192k -f asf");
    ASSERT_FALSE(IsXcardDisplayActive());
    for (const bool xcard : {false, true}) {
        SCOPED_TRACE(xcard ? "Xcard display" : "screen");
        if (xcard)
            SetXcardDisplayActive();
        AsfChain chain;
        ASSERT_EQ(chain.Load(path), S_OK);
        ASSERT_EQ(chain.filter->GetPinCount(), 1);
        CMediaType type;
        ASSERT_EQ(chain.Pin(0).GetMediaType(0, &type), S_OK);
        const std::optional<PcmLayout> layout = PcmLayoutOf(type);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->channels, xcard ? 2 : 6);
    }
}

} // namespace
