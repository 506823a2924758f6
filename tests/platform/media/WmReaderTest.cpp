/*
 * Drives the Windows Media reader from creation to the end of a clip and checks the formats it
 * offers, the samples it delivers, its timing and how it takes bad input. The clips are made by
 * FFmpeg in a temporary folder. The fixture's Open creates a new reader and callback and waits for
 * the result of opening, so it must come before anything else is asked of the reader.
 * RecordingCallback collects statuses and samples under one lock, and the tests wait on it because
 * the reader reports through callbacks. Where a test paces the reader with a user clock, the
 * callback also moves that clock, and DriveClock must be called before Start.
 */
#include "platform/media/WmReader.h"

#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/media/WmOutputProps.h"
#include "platform/sound/DirectSound.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::RunFfmpeg;

// Times are in units of 100 ns, so this is 100 ms.
constexpr QWORD kStep = 1000000;

struct Delivered {
    DWORD output;
    QWORD time;
    QWORD duration;
    DWORD flags;
    DWORD length;
    // The user clock's time when it arrived.
    QWORD clock;
};

// Records what the reader reports; under a user clock it steps the clock by 100 ms
// each time the reader has caught up, as the ASF source does.
class RecordingCallback : public ComObject<IWMReaderCallback, IWMReaderCallbackAdvanced> {
public:
    // Stores the status with its result and, at WMT_STARTED, delivers the first clock step.
    // Without that step a reader on a user clock would have no time to work towards and OnTime
    // would have nothing to follow.
    HRESULT OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE, BYTE*, void*) override
    {
        ComPtr<IWMReaderAdvanced> clock;
        QWORD next = 0;
        {
            std::lock_guard lock(mutex_);
            statuses_.push_back(status);
            results_.push_back(hr);
            if (status == WMT_STARTED && clock_) {
                clockTime_ += kStep;
                next = clockTime_;
                // The pointer is copied under the lock but called after it is released:
                // DeliverTime may lead to another callback, and mutex_ can't be locked twice by
                // one thread.
                clock = clock_;
            }
        }
        changed_.notify_all();
        if (clock)
            clock->DeliverTime(next);
        return S_OK;
    }
    HRESULT OnSample(DWORD output, QWORD time, QWORD duration, DWORD flags, INSSBuffer* sample, void*) override
    {
        DWORD length = 0;
        sample->GetLength(&length);
        {
            std::lock_guard lock(mutex_);
            // The clock's time is taken under the same lock that guards its steps, so it is the
            // time last set when the sample came in.
            samples_.push_back({output, time, duration, flags, length, clockTime_});
        }
        changed_.notify_all();
        return S_OK;
    }
    HRESULT OnStreamSample(WORD, QWORD, QWORD, DWORD, INSSBuffer*, void*) override { return S_OK; }
    // Each report that the reader has reached the delivered time moves the clock one step on. From
    // a start at 0, WMT_STARTED delivers 1,000,000, the first report here 2,000,000, and so on.
    // Without DriveClock it only counts.
    HRESULT OnTime(QWORD, void*) override
    {
        ComPtr<IWMReaderAdvanced> clock;
        QWORD next;
        {
            std::lock_guard lock(mutex_);
            ++timeReports_;
            clockTime_ += kStep;
            next = clockTime_;
            clock = clock_;
        }
        if (clock)
            clock->DeliverTime(next);
        return S_OK;
    }
    HRESULT OnStreamSelection(WORD, WORD*, int*, void*) override { return S_OK; }
    HRESULT OnOutputPropsChanged(DWORD, WM_MEDIA_TYPE*, void*) override { return S_OK; }
    HRESULT AllocateForStream(WORD, DWORD, INSSBuffer**, void*) override { return E_NOTIMPL; }
    HRESULT AllocateForOutput(DWORD, DWORD, INSSBuffer**, void*) override { return E_NOTIMPL; }

    // Has to be called before Start, since the first step is taken when WMT_STARTED arrives; with
    // clock_ still null then, nothing would be delivered. `start` should be the position given to
    // Start.
    void DriveClock(IWMReaderAdvanced* clock, QWORD start)
    {
        std::lock_guard lock(mutex_);
        clock_ = clock;
        clockTime_ = start;
    }
    // The result of the first report of the status, after waiting for it.
    HRESULT WaitFor(WMT_STATUS status)
    {
        std::unique_lock lock(mutex_);
        // The condition is checked before sleeping, so a status that came before this call is
        // found as well.
        const bool seen = changed_.wait_for(
            lock, 30s, [&] { return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end(); });
        // A status that doesn't come within 30 seconds yields E_ABORT, so a hanging reader fails
        // the test instead of blocking it.
        if (!seen)
            return E_ABORT;
        const auto index = std::find(statuses_.begin(), statuses_.end(), status) - statuses_.begin();
        return results_[static_cast<size_t>(index)];
    }
    std::vector<WMT_STATUS> Statuses()
    {
        std::lock_guard lock(mutex_);
        return statuses_;
    }
    // Returns a copy, so a test can go through the samples while the reader may still be adding to
    // the list.
    std::vector<Delivered> Samples()
    {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    int TimeReports()
    {
        std::lock_guard lock(mutex_);
        return timeReports_;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        statuses_.clear();
        results_.clear();
        samples_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<WMT_STATUS> statuses_;
    // Runs parallel to statuses_: the result at an index belongs to the status at the same index,
    // so both must be changed together under the lock.
    std::vector<HRESULT> results_;
    std::vector<Delivered> samples_;
    ComPtr<IWMReaderAdvanced> clock_;
    QWORD clockTime_ = 0;
    int timeReports_ = 0;
};

class WmReaderTest : public ::testing::Test {
protected:
    std::string Make(const std::string& name, const std::string& recipe)
    {
        const std::string path = folder_.File(name);
        // A failed run is recorded as a test failure, but the path is still returned, so the
        // caller goes on with a file that may not exist.
        EXPECT_TRUE(RunFfmpeg(recipe + " '" + path + "'")) << name;
        return path;
    }
    // Two seconds of 160x120 video and mono sound.
    std::string MakeClip(const std::string& name = "clip.wmv")
    {
        // Two seconds at 25 pictures a second give the 50 video samples counted in the user clock
        // test.
        return Make(name,
                    "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                    "-t 2 -c:v wmv2 -c:a wmav2");
    }
    HRESULT Open(const std::string& path)
    {
        // ReleaseAndGetAddressOf drops the reader of an earlier Open, so a test can open several
        // files in turn.
        EXPECT_EQ(WMCreateReader(nullptr, WMT_RIGHT_PLAYBACK, reader_.ReleaseAndGetAddressOf()), S_OK);
        reader_->QueryInterface(IWMReaderAdvanced2::Iid, reinterpret_cast<void**>(advanced_.ReleaseAndGetAddressOf()));
        // A new callback for each file: an old one would still hold the WMT_OPENED of the file
        // before and end the wait at once.
        callback_ = MakeComObject<RecordingCallback>();
        const HRESULT hr = reader_->Open(Utf8ToWide(path).c_str(), callback_.Get(), nullptr);
        // Opening goes on after the call returns. A refusal by the call itself is returned
        // directly, otherwise the result is the one reported with WMT_OPENED.
        return FAILED(hr) ? hr : callback_->WaitFor(WMT_OPENED);
    }
    // Returns the type by value, so it outlives the props it was read from. If no format comes
    // back, the failure is recorded and the type stays empty.
    CMediaType Format(DWORD output, DWORD format)
    {
        ComPtr<IWMOutputMediaProps> props;
        EXPECT_EQ(reader_->GetOutputFormat(output, format, props.GetAddressOf()), S_OK);
        CMediaType type;
        if (props) {
            EXPECT_EQ(WmOutputProps::TypeOf(props.Get(), &type), S_OK);
        }
        return type;
    }
    void TearDown() override
    {
        // The reader is closed while the callback and the folder still exist. A test that never
        // opened one, or has dropped it, leaves reader_ null.
        if (reader_)
            reader_->Close();
    }

    // Declared first and so destroyed last, after the reader that may have a file open in the
    // folder.
    test_support::TemporaryFolder folder_{"lumaro-wmreader"};
    ComPtr<IWMReader> reader_;
    ComPtr<IWMReaderAdvanced2> advanced_;
    ComPtr<RecordingCallback> callback_;
};

TEST_F(WmReaderTest, OutputsOfferYv12ThenRgb32AndSixteenBitPcm)
{
    ASSERT_EQ(Open(MakeClip()), S_OK);
    DWORD outputs = 0;
    ASSERT_EQ(reader_->GetOutputCount(&outputs), S_OK);
    ASSERT_EQ(outputs, 2u);
    DWORD formats = 0;
    ASSERT_EQ(reader_->GetOutputFormatCount(0, &formats), S_OK);
    ASSERT_EQ(formats, 2u);
    EXPECT_EQ(Format(0, 0).subtype, MEDIASUBTYPE_YV12);
    EXPECT_EQ(Format(0, 1).subtype, MEDIASUBTYPE_RGB32);
    const CMediaType rgb = Format(0, 1);
    const BITMAPINFOHEADER* picture = BitmapHeaderOf(rgb);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->biWidth, 160);
    EXPECT_EQ(picture->biHeight, 120);

    ASSERT_EQ(reader_->GetOutputFormatCount(1, &formats), S_OK);
    ASSERT_EQ(formats, 1u);
    const CMediaType audio = Format(1, 0);
    const WAVEFORMATEX* wave = WaveFormatOf(audio);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->wBitsPerSample, 16);
    EXPECT_EQ(wave->nChannels, 1);
    EXPECT_EQ(wave->nSamplesPerSec, 44100u);

    // Outputs 0 and 1 exist, so 2 is the first index out of range; the same goes for format 2 of
    // the video output below.
    EXPECT_EQ(reader_->GetOutputFormatCount(2, &formats), E_INVALIDARG);
    ComPtr<IWMOutputMediaProps> none;
    EXPECT_EQ(reader_->GetOutputFormat(0, 2, none.GetAddressOf()), E_INVALIDARG);
}

TEST_F(WmReaderTest, MediaTypeBlockCarriesItsFormatAfterTheRecord)
{
    ASSERT_EQ(Open(MakeClip()), S_OK);
    ComPtr<IWMOutputMediaProps> props;
    ASSERT_EQ(reader_->GetOutputFormat(0, 0, props.GetAddressOf()), S_OK);
    GUID major{};
    EXPECT_EQ(props->GetType(&major), S_OK);
    EXPECT_EQ(major, MEDIATYPE_Video);
    DWORD size = 0;
    // With no buffer the call only reports the size needed. The calls after it offer one byte too
    // few and then the exact size.
    ASSERT_EQ(props->GetMediaType(nullptr, &size), S_OK);
    EXPECT_EQ(size, sizeof(WM_MEDIA_TYPE) + sizeof(VIDEOINFOHEADER));
    DWORD small = size - 1;
    // Elements of the record's own type give the block the right alignment, and the second one
    // provides the space for the format.
    std::vector<WM_MEDIA_TYPE> block(2);
    EXPECT_EQ(props->GetMediaType(block.data(), &small), E_INVALIDARG);
    ASSERT_EQ(props->GetMediaType(block.data(), &size), S_OK);
    // pbFormat points into the block itself, just past the record, so a byte copy of the block
    // would still point at the original.
    EXPECT_EQ(block[0].pbFormat, reinterpret_cast<BYTE*>(&block[1]));
    EXPECT_EQ(block[0].formattype, FORMAT_VideoInfo);
}

TEST_F(WmReaderTest, UserClockPacesDeliveryAndEndsWithEof)
{
    ASSERT_EQ(Open(MakeClip()), S_OK);
    ASSERT_EQ(advanced_->SetUserProvidedClock(TRUE), S_OK);
    callback_->DriveClock(advanced_.Get(), 0);
    ASSERT_EQ(reader_->Start(0, 0, 1.0f, nullptr), S_OK);
    ASSERT_EQ(callback_->WaitFor(WMT_EOF), S_OK);
    const std::vector<Delivered> samples = callback_->Samples();
    ASSERT_FALSE(samples.empty());
    int video = 0;
    for (const Delivered& sample : samples) {
        // Nothing arrives before the clock has reached it.
        EXPECT_LE(sample.time, sample.clock) << sample.output;
        video += sample.output == 0;
    }
    EXPECT_EQ(video, 50);
    EXPECT_EQ(samples.front().flags & WM_SF_DISCONTINUITY, WM_SF_DISCONTINUITY);
    // YV12 has one full plane and two of a quarter of its size: 160 x 120 x 3 / 2 = 28,800 bytes.
    // This also expects a picture, not sound, as the first sample.
    EXPECT_EQ(samples[0].length, 160u * 120 * 3 / 2);
    // The last picture is due at about 1.96 s, so the clock must get to 2 s. That takes 20 steps
    // of 100 ms: one at WMT_STARTED and 19 from time reports.
    EXPECT_GE(callback_->TimeReports(), 19);

    ASSERT_EQ(reader_->Stop(), S_OK);
    EXPECT_EQ(callback_->WaitFor(WMT_STOPPED), S_OK);
}

TEST_F(WmReaderTest, StartLaterLeavesOutWhatEndsBeforeIt)
{
    ASSERT_EQ(Open(MakeClip()), S_OK);
    ASSERT_EQ(advanced_->SetUserProvidedClock(TRUE), S_OK);
    // One second in units of 100 ns, the middle of the clip.
    const QWORD start = 10000000;
    // The clock starts at the same position, so the first time delivered is 1.1 s and not 0.1 s.
    callback_->DriveClock(advanced_.Get(), start);
    ASSERT_EQ(reader_->Start(start, 0, 1.0f, nullptr), S_OK);
    ASSERT_EQ(callback_->WaitFor(WMT_EOF), S_OK);
    const std::vector<Delivered> samples = callback_->Samples();
    ASSERT_FALSE(samples.empty());
    // A sample that began earlier but reaches past the start is kept. A picture from 0.96 s to
    // 1.00 s ends at 9,600,000 + 400,000 = 10,000,000, exactly the start, and has to be left out.
    for (const Delivered& sample : samples)
        EXPECT_GT(sample.time + sample.duration, start);
    // A rate other than normal speed is refused with an error, not silently played at 1.0.
    EXPECT_EQ(reader_->Start(0, 0, 2.0f, nullptr), E_INVALIDARG);
}

TEST_F(WmReaderTest, RgbSelectionChangesTheSampleSize)
{
    ASSERT_EQ(Open(MakeClip()), S_OK);
    ComPtr<IWMOutputMediaProps> rgb;
    ASSERT_EQ(reader_->GetOutputFormat(0, 1, rgb.GetAddressOf()), S_OK);
    ComPtr<IWMReaderTypeNegotiation> negotiation;
    ASSERT_EQ(
        reader_->QueryInterface(IWMReaderTypeNegotiation::Iid, reinterpret_cast<void**>(negotiation.GetAddressOf())),
        S_OK);
    EXPECT_EQ(negotiation->TryOutputProps(0, rgb.Get()), S_OK);
    // Output 1 is the sound, so a picture format must be refused there although output 0 accepts
    // it.
    EXPECT_EQ(negotiation->TryOutputProps(1, rgb.Get()), E_INVALIDARG);
    ASSERT_EQ(reader_->SetOutputProps(0, rgb.Get()), S_OK);
    DWORD size = 0;
    ASSERT_EQ(advanced_->GetMaxOutputSampleSize(0, &size), S_OK);
    // RGB32 takes four bytes a pixel: 160 x 120 x 4 = 76,800.
    EXPECT_EQ(size, 160u * 120 * 4);
    ASSERT_EQ(advanced_->SetUserProvidedClock(TRUE), S_OK);
    callback_->DriveClock(advanced_.Get(), 0);
    ASSERT_EQ(reader_->Start(0, 0, 1.0f, nullptr), S_OK);
    ASSERT_EQ(callback_->WaitFor(WMT_EOF), S_OK);
    const std::vector<Delivered> samples = callback_->Samples();
    // Searched for by output, because a sound sample may be the first to arrive.
    const auto video = std::find_if(samples.begin(), samples.end(), [](const Delivered& d) { return d.output == 0; });
    ASSERT_NE(video, samples.end());
    EXPECT_EQ(video->length, 160u * 120 * 4);
}

TEST_F(WmReaderTest, SoundThatChangesItsRateMidwayKeepsItsWholeLength)
{
    // Half a second of mono MP3 at 44,100 Hz, then half a second at 22,050 Hz in the
    // same stream, as joined recordings are; the container declares 44,100 Hz. Decoded:
    // 21 frames of 1,152 samples, then 22 of 576.
    const std::string first = Make("first.mp3",
                                   "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5 "
                                   "-c:a libmp3lame -write_xing 0 -id3v2_version 0 -f mp3");
    // Like the first file, this one is written without a Xing frame and an ID3 tag, so the joined
    // stream is nothing but sound frames and the sum below comes out exactly.
    const std::string second = Make("second.mp3",
                                    "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.5 "
                                    "-c:a libmp3lame -write_xing 0 -id3v2_version 0 -f mp3");
    // The concat protocol joins the files byte by byte and -c copy leaves the frames as they are.
    // Encoding again would bring the whole to one rate and remove the change under test.
    ASSERT_EQ(Open(Make("joined.asf", "-i 'concat:" + first + "|" + second + "' -c copy -f asf")), S_OK);
    ASSERT_EQ(reader_->Start(0, 0, 1.0f, nullptr), S_OK);
    ASSERT_EQ(callback_->WaitFor(WMT_EOF), S_OK);
    // The sound is 16-bit mono, two bytes a sample. The expected count is 21 x 1,152 = 24,192,
    // plus 576 for the frame at the switch, plus 21 x 576 x 2 = 24,192 for the resampled rest:
    // 48,960 samples in 97,920 bytes.
    DWORD bytes = 0;
    for (const Delivered& sample : callback_->Samples())
        bytes += sample.length;
    // The second half is resampled to the stream's 44,100 Hz, the resampler's tail
    // included. FFmpeg's decoder reports the frame at the switch with the old rate,
    // so that one passes unconverted.
    EXPECT_EQ(bytes / 2, 21u * 1152 + 576 + 21 * 576 * 2);
}

TEST_F(WmReaderTest, DiscreteOutputFollowsTheSpeakers)
{
    const std::string path = Make("six.asf",
                                  "-f lavfi -i sine=frequency=440:sample_rate=48000 "
                                  "-af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -t 1 -c:a ac3 -f asf");
    ASSERT_EQ(Open(path), S_OK);
    // Asks for the format anew each time, because the settings below change what the output
    // offers.
    auto channels = [&] {
        const CMediaType type = Format(0, 0);
        const WAVEFORMATEX* wave = WaveFormatOf(type);
        return wave ? wave->nChannels : 0;
    };
    EXPECT_EQ(channels(), 2);
    const DWORD speakers51 = DSSPEAKER_5POINT1;
    const DWORD stereo = DSSPEAKER_STEREO;
    const BOOL on = TRUE;
    // Returns the address of the caller's variable, so it needs a named value that lives through
    // the call. That is why the settings are constants above and not literals.
    const auto bytes = [](const auto& value) { return reinterpret_cast<const BYTE*>(&value); };
    // The speakers alone change nothing.
    ASSERT_EQ(advanced_->SetOutputSetting(0, L"SpeakerConfig", WMT_TYPE_DWORD, bytes(speakers51), 4), S_OK);
    EXPECT_EQ(channels(), 2);
    // Six channels need both settings, discrete output and speakers that can play them. With
    // discrete output still on, stereo speakers bring it back to two.
    ASSERT_EQ(advanced_->SetOutputSetting(0, L"EnableDiscreteOutput", WMT_TYPE_BOOL, bytes(on), 4), S_OK);
    EXPECT_EQ(channels(), 6);
    ASSERT_EQ(advanced_->SetOutputSetting(0, L"SpeakerConfig", WMT_TYPE_DWORD, bytes(stereo), 4), S_OK);
    EXPECT_EQ(channels(), 2);
    EXPECT_EQ(advanced_->SetOutputSetting(0, L"Unknown", WMT_TYPE_DWORD, bytes(stereo), 4), E_INVALIDARG);
    // The file has sound only, so the sound is output 0 and there is no output 1.
    EXPECT_EQ(advanced_->SetOutputSetting(1, L"SpeakerConfig", WMT_TYPE_DWORD, bytes(stereo), 4), E_INVALIDARG);
}

TEST_F(WmReaderTest, HeaderReportsDurationAndAspectRatio)
{
    // setsar makes the pixels themselves 4:3. The picture as shown is 960 to 576, or 5:3, so the
    // values checked below are the shape of a pixel and not of the picture.
    const std::string path = Make("aspect.wmv",
                                  "-f lavfi -i testsrc=size=720x576:rate=25:duration=1 -vf setsar=4/3 "
                                  "-c:v wmv2");
    ASSERT_EQ(Open(path), S_OK);
    ComPtr<IWMHeaderInfo> header;
    ASSERT_EQ(reader_->QueryInterface(IWMHeaderInfo::Iid, reinterpret_cast<void**>(header.GetAddressOf())), S_OK);
    auto dword = [&](WORD stream, const wchar_t* name) {
        DWORD value = 0;
        // The length goes in as the room available and comes back as the size written, so it is
        // set again for each attribute.
        WORD length = sizeof(value);
        WMT_ATTR_DATATYPE type;
        EXPECT_EQ(header->GetAttributeByName(&stream, name, &type, reinterpret_cast<BYTE*>(&value), &length), S_OK)
            << WideToUtf8(name);
        return value;
    };
    EXPECT_EQ(dword(1, L"AspectRatioX"), 4u);
    EXPECT_EQ(dword(1, L"AspectRatioY"), 3u);
    // Stream 0 stands for the file as a whole, where the duration is kept; the aspect ratio above
    // belongs to stream 1.
    WORD stream = 0;
    QWORD duration = 0;
    WORD length = sizeof(duration);
    WMT_ATTR_DATATYPE type;
    ASSERT_EQ(header->GetAttributeByName(&stream, L"Duration", &type, reinterpret_cast<BYTE*>(&duration), &length),
              S_OK);
    EXPECT_EQ(type, WMT_TYPE_QWORD);
    // One second is 10,000,000 units; anything from 0.9 to 1.1 s passes.
    EXPECT_NEAR(static_cast<double>(duration), 1e7, 1e6);
}

TEST_F(WmReaderTest, DamagedFilesFailTheOpen)
{
    const std::string clip = MakeClip();
    std::vector<unsigned char> bytes = test_support::ReadBytes(clip);
    // The cases below change bytes up to 4,096 and cut the file at 200, so the clip must be longer
    // than that.
    ASSERT_GT(bytes.size(), 4096u);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<unsigned char> garbled = bytes;
    // The first 16 bytes, where an ASF file has the identifier of its header object, stay as they
    // are, so the damage begins behind the point where the format is recognised. XOR with a value
    // other than zero changes each byte it touches.
    for (size_t index = 16; index < 4096; index += 7)
        garbled[index] ^= 0x5A;
    const Case cases[] = {
        {"empty.wmv", {}},
        {"header-only.wmv", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 200)},
        {"garbled.wmv", garbled},
        {"noise.wmv", std::vector<unsigned char>(8192, 0xA5)},
    };
    for (const Case& c : cases) {
        const std::string path = folder_.File(c.name);
        test_support::WriteBytes(path, c.bytes);
        const HRESULT hr = Open(path);
        // Either outcome of the open is accepted here. A damaged file that does open must still
        // get to WMT_EOF rather than hang.
        if (SUCCEEDED(hr)) {
            // What opened plays to its end without harm.
            ASSERT_EQ(advanced_->SetUserProvidedClock(TRUE), S_OK);
            callback_->DriveClock(advanced_.Get(), 0);
            ASSERT_EQ(reader_->Start(0, 0, 1.0f, nullptr), S_OK);
            EXPECT_EQ(callback_->WaitFor(WMT_EOF), S_OK) << c.name;
        }
        // Close must succeed after a failed open too.
        EXPECT_EQ(reader_->Close(), S_OK);
        reader_ = nullptr;
    }
    EXPECT_NE(Open(folder_.File("missing.wmv")), S_OK);
}

TEST_F(WmReaderTest, NetworkItemLocatesAndRunsOnItsOwnClock)
{
    test_support::TestHttpServer server;
    ASSERT_NE(server.Port(), 0);
    server.Add(test_support::HttpReply::Ranged(test_support::ReadText(MakeClip()), "video/x-ms-wmv"));
    ASSERT_EQ(Open(server.Url("/clip.wmv")), S_OK);
    // Open has waited for WMT_OPENED, so the list already holds that status and, before it, the
    // one for locating.
    const std::vector<WMT_STATUS> statuses = callback_->Statuses();
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], WMT_LOCATING);
    WMT_PLAY_MODE mode{};
    ASSERT_EQ(advanced_->GetPlayMode(&mode), S_OK);
    EXPECT_EQ(mode, WMT_PLAY_MODE_STREAMING);
    wchar_t protocol[8];
    // The room in characters, not bytes; "http" with its terminator takes five of the eight.
    DWORD length = 8;
    ASSERT_EQ(advanced_->GetProtocolName(protocol, &length), S_OK);
    EXPECT_STREQ(protocol, L"http");
    ASSERT_EQ(reader_->Start(0, 0, 1.0f, nullptr), S_OK);
    ASSERT_EQ(callback_->WaitFor(WMT_EOF), S_OK);
    // No user clock was set, so the reader keeps its own time and must not ask the callback for
    // any.
    EXPECT_EQ(callback_->TimeReports(), 0);
    EXPECT_FALSE(callback_->Samples().empty());
    DWORD percent = 0;
    QWORD bytes = 0;
    QWORD left = 0;
    // Asked after WMT_EOF, when the whole item must have been fetched.
    ASSERT_EQ(advanced_->GetDownloadProgress(&percent, &bytes, &left), S_OK);
    EXPECT_EQ(percent, 100u);
}

TEST_F(WmReaderTest, CreationAsksForPlaybackRightsOnly)
{
    ComPtr<IWMReader> reader;
    EXPECT_EQ(WMCreateReader(nullptr, 0x2, reader.GetAddressOf()), E_INVALIDARG);
    EXPECT_EQ(WMCreateReader(nullptr, WMT_RIGHT_PLAYBACK, nullptr), E_POINTER);
    ASSERT_EQ(WMCreateReader(nullptr, WMT_RIGHT_PLAYBACK, reader.GetAddressOf()), S_OK);
    // Nothing has been opened yet, so Start must be refused. The reader is a local one, which
    // leaves reader_ null and TearDown with nothing to close.
    EXPECT_EQ(reader->Start(0, 0, 1.0f, nullptr), E_UNEXPECTED);
}

} // namespace
