// Bytes per second through the MPEG-2 program-stream source: a 32-MB file of video
// and audio packets written here, played from start to end into a renderer that only
// counts (once as a complete file, once as a recording that may still grow, whose end
// is waited for 200 polls of 1 ms); and the last-stamp scan that each duration query of a growing file runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Lumaro/graph/xcard/Mpeg2SourceFilter.h"
#include "Lumaro/graph/xcard/PesTestStreams.h"
#include "platform/dshow/core/BaseRenderer.h"
#include "platform/dshow/core/Guids.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

namespace {

constexpr std::size_t kFileSize = 32 << 20;

class CountingRenderer : public CBaseRenderer {
public:
    CountingRenderer() : CBaseRenderer(GUID_NULL) {}

    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return type->majortype == MEDIATYPE_Stream ? S_OK : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        std::lock_guard hold(lock_);
        bytes_ += sample->GetActualDataLength();
        return S_OK;
    }
    HRESULT EndOfStream() override
    {
        {
            std::lock_guard hold(lock_);
            ended_ = true;
        }
        changed_.notify_all();
        return CBaseRenderer::EndOfStream();
    }
    long long WaitForEnd()
    {
        std::unique_lock hold(lock_);
        changed_.wait(hold, [this] { return ended_; });
        return bytes_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    long long bytes_ = 0;
    bool ended_ = false;
};

const std::string& ProgramFile()
{
    static const std::string path = [] {
        static test_support::TemporaryFolder folder("lumaro-growing-stream-bench");
        const std::string name = folder.File("program.vob");
        xcard_test::Bytes stream;
        std::int64_t pts = 90000;
        while (stream.size() < kFileSize) {
            xcard_test::Append(stream, xcard_test::PackHeader());
            xcard_test::Append(stream, xcard_test::PesPacket(0xE0, pts, xcard_test::Bytes(2000, 0x55)));
            xcard_test::Append(stream, xcard_test::PesPacket(0xC0, pts, xcard_test::Bytes(500, 0xAA)));
            pts += 3600;
        }
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        return name;
    }();
    return path;
}

void Play(benchmark::State& state, bool growing)
{
    const std::wstring path = Utf8ToWide(ProgramFile());
    long long total = 0;
    for (auto _ : state) {
        HRESULT hr = E_FAIL;
        ComPtr<Mpeg2SourceFilter> source = CreateMpeg2SourceFilter(nullptr, true, false, growing, &hr);
        ComPtr<CountingRenderer> renderer = MakeComObject<CountingRenderer>();
        // The end of a growing file is waited for; a short wait keeps it out of the figure.
        source->Stream().SetPollInterval(std::chrono::milliseconds(1));
        source->Load(path.c_str(), nullptr);
        CMediaType type;
        source->Stream().GetMediaType(0, &type);
        source->Stream().Connect(&renderer->Input(), &type);
        renderer->Run(0);
        source->Pause();
        total += renderer->WaitForEnd();
        source->Stop();
        renderer->Stop();
        source->Stream().Disconnect();
        renderer->Input().Disconnect();
    }
    state.SetBytesProcessed(total);
}

void PlayCompleteFile(benchmark::State& state)
{
    Play(state, false);
}

void PlayGrowingFile(benchmark::State& state)
{
    Play(state, true);
}

class FileByteSource final : public PesByteSource {
public:
    explicit FileByteSource(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
    ~FileByteSource() override { std::fclose(file_); }
    LONGLONG Size() override
    {
        std::fseek(file_, 0, SEEK_END);
        return std::ftell(file_);
    }
    LONGLONG ReadAt(LONGLONG position, BYTE* buffer, LONGLONG count) override
    {
        std::fseek(file_, static_cast<long>(position), SEEK_SET);
        return static_cast<LONGLONG>(std::fread(buffer, 1, static_cast<std::size_t>(count), file_));
    }

private:
    std::FILE* file_;
};

void FindLastStamp(benchmark::State& state)
{
    FileByteSource file(ProgramFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(FindLastPts(file, true));
    state.SetBytesProcessed(state.iterations() * kLastPtsStep);
}

} // namespace

// The streaming thread does the work: real time, not the waiting thread's.
BENCHMARK(PlayCompleteFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlayGrowingFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FindLastStamp)->Unit(benchmark::kMicrosecond);
