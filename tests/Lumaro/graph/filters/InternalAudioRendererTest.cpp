/*
 * Plays a generated sine through the audio renderer and checks the fixed-size blocks it hands to a
 * consumer. The PCM is cut into samples of 4096 bytes while the consumer asks for blocks of 3000,
 * so the renderer has to join and split samples. Each playing test starts the tap, then plays,
 * then waits, and compares the kept bytes with the start of the PCM. The type check is tested on a
 * renderer of its own.
 */
#include "Lumaro/graph/filters/InternalAudioRenderer.h"
#include "FilterTestHelpers.h"
#include "platform/dshow/core/Guids.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {
CMediaType CdAudioType()
{
    CMediaType type(MEDIATYPE_Audio);
    type.SetSubtype(MEDIASUBTYPE_PCM);
    type.SetFormatType(FORMAT_WaveFormatEx);
    auto* format = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    format->wFormatTag = 1;
    format->nChannels = 2;
    format->nSamplesPerSec = 44100;
    format->wBitsPerSample = 16;
    // Two channels of 16 bits make 4 bytes per sample frame, hence 176400 bytes a second.
    format->nBlockAlign = 4;
    format->nAvgBytesPerSec = 44100 * 4;
    return type;
}

// Keeps every block and answers with the results in turn (the last one from then on).
class KeepingConsumer : public AudioTapConsumer {
public:
    // The list must hold at least one result, since OnBlock reads an element on each call.
    explicit KeepingConsumer(std::vector<LONG> results) : results_(std::move(results)) {}
    LONG OnBlock(const BYTE* block, DWORD size) override
    {
        std::lock_guard lock(lock_);
        bytes_.insert(bytes_.end(), block, block + size);
        // With {1, -5} the first call answers 1, and the second and any later one -5.
        const LONG result = results_[std::min(calls_, results_.size() - 1)];
        ++calls_;
        return result;
    }
    std::vector<BYTE> Bytes()
    {
        std::lock_guard lock(lock_);
        return bytes_;
    }
    size_t Calls()
    {
        std::lock_guard lock(lock_);
        return calls_;
    }

private:
    std::mutex lock_;
    std::vector<LONG> results_;
    std::vector<BYTE> bytes_;
    size_t calls_ = 0;
};

class InternalAudioRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string raw = folder_.File("sine.raw");
        // A quarter of a second is 11025 sample frames of 4 bytes, about 44100 bytes.
        ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=0.25\" -ac 2 "
                                            "-f s16le '"
                                            + raw + "'"));
        pcm_ = test_support::ReadBytes(raw);
        ASSERT_GT(pcm_.size(), 20000u);
    }
    void TearDown() override
    {
        // Null until Play has run, so a test may also call TearDown before its first playback.
        if (source_) {
            source_->Stop();
            renderer_->Stop();
            // Connected pins hold each other's filters; without this the pair would keep itself
            // alive.
            filter_test::DisconnectAll({source_.Get(), renderer_.Get()});
        }
    }

    void Play()
    {
        std::vector<std::vector<BYTE>> frames;
        // The last sample is shorter when the size is not a multiple of 4096.
        for (size_t offset = 0; offset < pcm_.size(); offset += 4096)
            frames.emplace_back(pcm_.begin() + static_cast<long>(offset),
                                pcm_.begin() + static_cast<long>(std::min(offset + 4096, pcm_.size())));
        const CMediaType type = CdAudioType();
        source_ = MakeComObject<filter_test::MemoryFramesSource>(type, frames);
        ASSERT_EQ(source_->GetPin(0)->Connect(&renderer_->Input(), &type), S_OK);
        // The renderer runs before the source starts to push, so samples meet a renderer that is
        // ready to take them.
        ASSERT_EQ(renderer_->Run(0), S_OK);
        ASSERT_EQ(source_->Pause(), S_OK);
    }

    test_support::TemporaryFolder folder_{"lumaro-audio-tap"};
    std::vector<BYTE> pcm_;
    ComPtr<InternalAudioRenderer> renderer_ = MakeComObject<InternalAudioRenderer>();
    ComPtr<filter_test::MemoryFramesSource> source_;
};

TEST_F(InternalAudioRendererTest, AConsumerThatStopsEndsTheWaitWithItsResult)
{
    struct Case {
        std::vector<LONG> results;
        HRESULT waited;
        size_t calls;
    };
    // A result of 0 stops after one block and -5 after two, while 1 asks for more. The value that
    // stopped the tap is what Wait returns.
    for (const Case& c : {Case{{0}, 0, 1}, Case{{1, -5}, -5, 2}}) {
        TearDown();
        // A fresh renderer for each case, so that no tap state carries over.
        renderer_ = MakeComObject<InternalAudioRenderer>();
        KeepingConsumer consumer(c.results);
        ASSERT_EQ(renderer_->Start(3000, &consumer), S_OK);
        Play();
        EXPECT_EQ(renderer_->Wait(), c.waited);
        EXPECT_EQ(consumer.Calls(), c.calls);
        EXPECT_EQ(consumer.Bytes(), std::vector<BYTE>(pcm_.begin(), pcm_.begin() + 3000 * static_cast<long>(c.calls)));
    }
}

TEST_F(InternalAudioRendererTest, BlocksSpanSamplesAndTheWaitEndsWithTheStream)
{
    KeepingConsumer consumer({1});
    ASSERT_EQ(renderer_->Start(3000, &consumer), S_OK);
    Play();
    EXPECT_EQ(renderer_->Wait(), E_FAIL);
    // The incomplete block at the end is not delivered: 44100 bytes would give 14 blocks, 42000
    // bytes, and leave 2100 out.
    const size_t whole = pcm_.size() / 3000 * 3000;
    EXPECT_EQ(consumer.Bytes(), std::vector<BYTE>(pcm_.begin(), pcm_.begin() + static_cast<long>(whole)));
}

TEST(InternalAudioRendererTypeTest, OnlySixteenBitStereoAt44100Connects)
{
    auto renderer = MakeComObject<InternalAudioRenderer>();
    CMediaType type = CdAudioType();
    EXPECT_EQ(renderer->CheckMediaType(&type), S_OK);
    // One field is changed at a time, so the refusal can be traced to the rate here and to the
    // channel count below.
    reinterpret_cast<WAVEFORMATEX*>(type.Format())->nSamplesPerSec = 48000;
    EXPECT_EQ(renderer->CheckMediaType(&type), E_FAIL);
    CMediaType mono = CdAudioType();
    reinterpret_cast<WAVEFORMATEX*>(mono.Format())->nChannels = 1;
    EXPECT_EQ(renderer->CheckMediaType(&mono), E_FAIL);
}
}
