// The MPEG-2 source over an ffmpeg-made program stream: the stream parameters, the
// duration of a file that a writer process keeps appending to, the waits for data (a
// stalled writer, AbortWait), and seeks to the start and past the written part.
#include "Lumaro/graph/xcard/Mpeg2SourceFilter.h"
#include "Lumaro/graph/filters/FilterTestHelpers.h"
#include "PesTestStreams.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {
using namespace std::chrono_literals;
using xcard_test::Bytes;

// Appends the source file to the target: `first` bytes in pieces of `piece` bytes,
// `pause` ms apart; then waits `stall` ms and appends the rest at once.
const test_support::ChildBody kWriter("mpeg2-writer", [](const test_support::ChildArguments& arguments) {
    if (arguments.size() != 6)
        return 1;
    const Bytes source = test_support::ReadBytes(arguments[0]);
    const int target = ::open(arguments[1].c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    const std::size_t first = std::min<std::size_t>(std::stoul(arguments[2]), source.size());
    const std::size_t piece = std::stoul(arguments[3]);
    const auto pause = std::chrono::milliseconds(std::stoi(arguments[4]));
    const auto stall = std::chrono::milliseconds(std::stoi(arguments[5]));
    if (target < 0 || piece == 0)
        return 1;
    const auto write = [&](std::size_t from, std::size_t to) {
        return ::write(target, source.data() + from, to - from) == static_cast<ssize_t>(to - from);
    };
    for (std::size_t at = 0; at < first; at += piece) {
        if (!write(at, std::min(first, at + piece)))
            return 1;
        std::this_thread::sleep_for(pause);
    }
    std::this_thread::sleep_for(stall);
    const bool done = write(first, source.size());
    ::close(target);
    return done ? 0 : 1;
});

LONGLONG FileSize(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

class Mpeg2SourceFilterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new test_support::TemporaryFolder("lumaro-mpeg2-source");
        made_ = test_support::RunFfmpeg("-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i "
                                        "sine=frequency=440:sample_rate=48000 -t 4 -c:v mpeg2video -b:v 4M "
                                        "-aspect 16:9 -c:a mp2 -b:a 192k -f vob '"
                                        + folder_->File("program.vob") + "'")
            && test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 -c:a mp2 -f vob '"
                                       + folder_->File("audio.vob") + "'");
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(made_); }
    void TearDown() override
    {
        if (writer_.joinable())
            writer_.join();
        if (source_) {
            source_->Stop();
            renderer_->Stop();
            filter_test::DisconnectAll({source_.Get(), renderer_.Get()});
        }
    }

    static std::string Program() { return folder_->File("program.vob"); }

    // Starts the writer on a thread of this process; its exit code lands in writerExit_.
    void StartWriter(const std::string& target, std::size_t first, std::size_t piece, int pause, int stall)
    {
        writer_ = std::thread([=, this] {
            writerExit_ = kWriter.Run({Program(), target, std::to_string(first), std::to_string(piece),
                                       std::to_string(pause), std::to_string(stall)});
        });
    }

    static void WaitForSize(const std::string& path, LONGLONG size)
    {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (FileSize(path) < size && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
    }

    ComPtr<Mpeg2SourceFilter> Make(bool indexed, bool audioOnly, bool growing)
    {
        HRESULT hr = E_FAIL;
        source_ = CreateMpeg2SourceFilter(nullptr, indexed, audioOnly, growing, &hr);
        EXPECT_EQ(hr, S_OK);
        return source_;
    }

    // Connects the pin to the recording renderer and runs both.
    void Play()
    {
        CMediaType type;
        GrowingFileStream& pin = source_->Stream();
        ASSERT_EQ(pin.GetMediaType(0, &type), S_OK);
        ASSERT_EQ(pin.Connect(&renderer_->Input(), &type), S_OK);
        ASSERT_EQ(renderer_->Run(0), S_OK);
        ASSERT_EQ(source_->Pause(), S_OK);
    }

    Bytes Delivered()
    {
        Bytes joined;
        for (const filter_test::RecordedSample& sample : renderer_->Samples())
            joined.insert(joined.end(), sample.bytes.begin(), sample.bytes.end());
        return joined;
    }

    static test_support::TemporaryFolder* folder_;
    static bool made_;
    ComPtr<Mpeg2SourceFilter> source_;
    ComPtr<filter_test::RecordingRenderer> renderer_ = MakeComObject<filter_test::RecordingRenderer>(MEDIATYPE_Stream);
    std::thread writer_;
    int writerExit_ = -1;
};

test_support::TemporaryFolder* Mpeg2SourceFilterTest::folder_ = nullptr;
bool Mpeg2SourceFilterTest::made_ = false;

TEST_F(Mpeg2SourceFilterTest, ReportsTheStreamParametersOfAProgramStream)
{
    ComPtr<Mpeg2SourceFilter> source = Make(false, false, false);
    ASSERT_EQ(source->Load(Utf8ToWide(Program()).c_str(), nullptr), S_OK);
    int width = 0;
    int height = 0;
    int aspect = 0;
    int rate = 0;
    source->GetStreamInfo(&width, &height, &aspect, &rate);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(aspect, 3);
    EXPECT_EQ(rate, 48000);

    LPWSTR name = nullptr;
    CMediaType type;
    ASSERT_EQ(source->GetCurFile(&name, &type), S_OK);
    EXPECT_EQ(WideToUtf8(name), Program());
    CoTaskMemFree(name);
    EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
    EXPECT_EQ(source->Load(Utf8ToWide(Program()).c_str(), nullptr), E_UNEXPECTED);

    HRESULT hr = E_FAIL;
    ComPtr<Mpeg2SourceFilter> missing = CreateMpeg2SourceFilter(nullptr, false, false, false, &hr);
    EXPECT_EQ(missing->Load(Utf8ToWide(folder_->File("missing.vob")).c_str(), nullptr), E_FAIL);
}

TEST_F(Mpeg2SourceFilterTest, ACompleteFilePlaysWholeAndAudioOnlyTakesItsDurationFromAudio)
{
    ComPtr<Mpeg2SourceFilter> source = Make(false, false, false);
    ASSERT_EQ(source->Load(Utf8ToWide(Program()).c_str(), nullptr), S_OK);
    Play();
    ASSERT_TRUE(renderer_->WaitFor([](const auto&, bool ended) { return ended; }));
    EXPECT_EQ(Delivered(), test_support::ReadBytes(Program()));
    ASSERT_FALSE(renderer_->Samples().empty());
    EXPECT_TRUE(renderer_->Samples().front().discontinuity);

    HRESULT hr = E_FAIL;
    ComPtr<Mpeg2SourceFilter> audio = CreateMpeg2SourceFilter(nullptr, true, true, true, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(audio->Load(Utf8ToWide(folder_->File("audio.vob")).c_str(), nullptr), S_OK);
    EXPECT_TRUE(audio->HasNoVideo());
    EXPECT_FALSE(audio->HasNoAudio());
    LONGLONG duration = 0;
    ASSERT_EQ(audio->Stream().GetDuration(&duration), S_OK);
    EXPECT_GT(duration, 35000000);
    EXPECT_LT(duration, 41000000);
}

TEST_F(Mpeg2SourceFilterTest, DurationGrowsWhileTheWriterAppends)
{
    const std::string target = folder_->File("growing.vob");
    StartWriter(target, 1 << 30, 32768, 10, 0);
    WaitForSize(target, 300 * 1024);
    ComPtr<Mpeg2SourceFilter> source = Make(true, false, true);
    ASSERT_EQ(source->Load(Utf8ToWide(target).c_str(), nullptr), S_OK);
    EXPECT_FALSE(source->HasNoVideo());
    LONGLONG first = 0;
    ASSERT_EQ(source->Stream().GetDuration(&first), S_OK);
    WaitForSize(target, std::min<LONGLONG>(FileSize(target) + 300 * 1024, FileSize(Program())));
    LONGLONG second = 0;
    ASSERT_EQ(source->Stream().GetDuration(&second), S_OK);
    EXPECT_GT(second, first);
    writer_.join();
    EXPECT_EQ(writerExit_, 0);
}

TEST_F(Mpeg2SourceFilterTest, AStalledWriterEndsTheStreamWithoutThePartialTail)
{
    const std::string target = folder_->File("stalled.vob");
    const std::size_t written = 5 * 32768 + 1000;
    StartWriter(target, written, 16384, 1, 4000);
    WaitForSize(target, static_cast<LONGLONG>(written));
    ComPtr<Mpeg2SourceFilter> source = Make(true, false, true);
    source->Stream().SetPollInterval(5ms);
    ASSERT_EQ(source->Load(Utf8ToWide(target).c_str(), nullptr), S_OK);
    const auto started = std::chrono::steady_clock::now();
    Play();
    ASSERT_TRUE(renderer_->WaitFor([](const auto&, bool ended) { return ended; }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3500ms);
    const Bytes program = test_support::ReadBytes(Program());
    EXPECT_EQ(Delivered(), Bytes(program.begin(), program.begin() + 5 * 32768));
}

TEST_F(Mpeg2SourceFilterTest, AbortWaitEndsAWaitingReadAtOnce)
{
    const std::string target = folder_->File("short.vob");
    const Bytes program = test_support::ReadBytes(Program());
    test_support::WriteBytes(target, Bytes(program.begin(), program.begin() + 40000));
    ComPtr<Mpeg2SourceFilter> source = Make(true, false, true);
    ASSERT_EQ(source->Load(Utf8ToWide(target).c_str(), nullptr), S_OK);
    Play();
    ASSERT_TRUE(renderer_->WaitFor([](const auto& samples, bool) { return samples.size() == 1; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(renderer_->Ended());
    ComPtr<IMpeg2SourceAbort> abort;
    ASSERT_EQ(source->QueryInterface(IMpeg2SourceAbort::Iid, reinterpret_cast<void**>(abort.GetAddressOf())), S_OK);
    const auto aborted = std::chrono::steady_clock::now();
    EXPECT_EQ(abort->AbortWait(), S_OK);
    ASSERT_TRUE(renderer_->WaitFor([](const auto&, bool ended) { return ended; }));
    EXPECT_LT(std::chrono::steady_clock::now() - aborted, 1s);
    EXPECT_EQ(Delivered(), Bytes(program.begin(), program.begin() + 32768));
}

TEST_F(Mpeg2SourceFilterTest, SeeksToTheStartWithoutProbingAndPastTheWrittenPartToTheEnd)
{
    const Bytes program = test_support::ReadBytes(Program());
    const Bytes half(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(program.size() / 2));
    ComPtr<Mpeg2SourceFilter> source = Make(true, false, true);
    auto file = std::make_unique<xcard_test::MemoryByteSource>(half);
    xcard_test::MemoryByteSource& counted = *file;
    GrowingFileStream& pin = source->Stream();
    pin.Open(std::move(file), false, true);
    LONGLONG duration = 0;
    ASSERT_EQ(pin.GetDuration(&duration), S_OK);
    EXPECT_GT(duration, 10000000);
    EXPECT_LT(duration, 30000000);

    REFERENCE_TIME start = 100 * 10000000LL;
    ASSERT_EQ(pin.SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_EQ(pin.ReadPosition(), half.size());

    start = duration / 2;
    ASSERT_EQ(pin.SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    const ULONGLONG middle = pin.ReadPosition();
    EXPECT_GT(middle, 0U);
    EXPECT_LT(middle, half.size());

    const int reads = counted.Reads();
    start = 0;
    ASSERT_EQ(pin.SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_EQ(pin.ReadPosition(), 0U);
    EXPECT_EQ(counted.Reads(), reads);
}
}
