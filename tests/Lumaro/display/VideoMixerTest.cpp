#include "Lumaro/display/VideoMixer.h"
#include "DisplayFakesHelpers.h"
#include "Lumaro/display/VideoStream.h"
#include "platform/dshow/core/Codes.h"

#include <gtest/gtest.h>

namespace {
struct MixerFixture : ::testing::Test {
    ComPtr<VideoMixer> mixer = MakeComObject<VideoMixer>();
    ComPtr<ListedStreams> loop = MakeComObject<ListedStreams>();
    ComPtr<PresenterStandIn> presenter = MakeComObject<PresenterStandIn>();
    VideoStream first;
    VideoStream second;

    void SetUp() override
    {
        presenter->renderLoop = loop.Get();
        loop->listed = {first.Handle(), second.Handle()};
        mixer->SetPresenter(presenter.Get());
        // Any non-null pointer stands for the device: the mixer only notes it.
        mixer->SetDevice(reinterpret_cast<IDirect3DDevice9*>(presenter.Get()));
    }
    void TearDown() override { mixer->SetPresenter(nullptr); }

    LONG ZOf(const VideoStream& stream)
    {
        LONG z = -99;
        EXPECT_EQ(mixer->GetStreamZOrder(stream.Handle(), &z), S_OK);
        return z;
    }
    float AlphaOf(const VideoStream& stream)
    {
        float alpha = -1;
        EXPECT_EQ(mixer->GetStreamAlpha(stream.Handle(), &alpha), S_OK);
        return alpha;
    }
};

TEST_F(MixerFixture, LayersStackNewestOnTopAndRenumberOnRemoval)
{
    ASSERT_EQ(mixer->AddStream(first.Handle(), 720, 480, 1024, 512), S_OK);
    EXPECT_EQ(ZOf(first), 0);
    ASSERT_EQ(mixer->AddStream(second.Handle(), 720, 480, 1024, 512), S_OK);
    EXPECT_EQ(ZOf(second), 0);
    EXPECT_EQ(ZOf(first), 1);
    // Handle 0 stands for the first layer in the list.
    LONG z = -1;
    EXPECT_EQ(mixer->GetStreamZOrder(0, &z), S_OK);
    EXPECT_EQ(z, 1);

    EXPECT_EQ(mixer->RemoveStream(second.Handle()), S_OK);
    EXPECT_EQ(ZOf(first), 0);
    EXPECT_EQ(mixer->RemoveStream(second.Handle()), VFW_E_NOT_FOUND);
}

TEST_F(MixerFixture, ZOrderAndAlphaChanges)
{
    ASSERT_EQ(mixer->AddStream(first.Handle(), 1, 1, 1, 1), S_OK);
    ASSERT_EQ(mixer->AddStream(second.Handle(), 1, 1, 1, 1), S_OK);

    EXPECT_EQ(mixer->SetStreamZOrder(second.Handle(), 0), S_FALSE);
    // A negative z compares as a large unsigned one: to the bottom.
    EXPECT_EQ(mixer->SetStreamZOrder(second.Handle(), -1), S_OK);
    EXPECT_EQ(ZOf(second), 1);
    EXPECT_EQ(ZOf(first), 0);
    EXPECT_EQ(mixer->SetStreamZOrder(second.Handle(), 0), S_OK);
    EXPECT_EQ(ZOf(second), 0);
    EXPECT_EQ(ZOf(first), 1);

    const struct {
        float given;
        float stored;
    } alphas[] = {{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.5f, 0.5f}};
    for (const auto& row : alphas) {
        EXPECT_EQ(mixer->SetStreamAlpha(first.Handle(), row.given), S_OK);
        EXPECT_EQ(AlphaOf(first), row.stored) << row.given;
    }
}

TEST_F(MixerFixture, RefusesUnknownHandlesAndWorksOnlyWhenReady)
{
    VideoStream unlisted;
    EXPECT_EQ(mixer->AddStream(unlisted.Handle(), 1, 1, 1, 1), VFW_E_NOT_FOUND);
    LONG z = 0;
    EXPECT_EQ(mixer->GetStreamZOrder(first.Handle(), &z), VFW_E_NOT_FOUND);
    EXPECT_EQ(mixer->SetStreamAlpha(first.Handle(), 1), VFW_E_NOT_FOUND);
    EXPECT_EQ(mixer->GetStreamZOrder(first.Handle(), nullptr), E_POINTER);

    ComPtr<VideoMixer> fresh = MakeComObject<VideoMixer>();
    EXPECT_EQ(fresh->IsReady(), VFW_E_WRONG_STATE);
    EXPECT_EQ(fresh->AddStream(first.Handle(), 1, 1, 1, 1), VFW_E_WRONG_STATE);
    EXPECT_EQ(fresh->SetDevice(nullptr), E_POINTER);
    ComPtr<ID3DPresenter> none;
    EXPECT_EQ(fresh->GetPresenter(&none), VFW_E_NOT_FOUND);
}

TEST(VideoStreamZoom, EasesFromTheOldSizeOverFifteenFrames)
{
    VideoStream stream;
    stream.SetOutput(0, 0, 100, 100, 2.0f);
    std::vector<float> factors;
    for (int frame = 0; frame < 17; ++frame)
        factors.push_back(stream.NextQuad().factor);
    EXPECT_NEAR(factors[0], 0.5664f, 5e-5f);
    EXPECT_NEAR(factors[14], 0.9992f, 5e-5f);
    EXPECT_EQ(factors[15], 1.0f);
    EXPECT_EQ(factors[16], 1.0f);
    for (size_t i = 1; i < 15; ++i)
        EXPECT_GT(factors[i], factors[i - 1]);
}

TEST(VideoStreamZoom, QuadCoversTheOutputWithTheVideoPartOfTheTexture)
{
    VideoStream stream;
    stream.textureWidth = 1024;
    stream.textureHeight = 512;
    stream.SetVideoSize(-720, 480, 1.5f);
    stream.SetOutput(10, 20, 300, 200, 1.0f);
    const StreamQuad quad = stream.NextQuad();
    EXPECT_EQ(quad.factor, 1.0f);
    EXPECT_FLOAT_EQ(quad.vertices[3].x, 310);
    EXPECT_FLOAT_EQ(quad.vertices[3].y, 220);
    EXPECT_FLOAT_EQ(quad.vertices[3].u, 720.0f / 1024);
    EXPECT_FLOAT_EQ(quad.vertices[3].v, 480.0f / 512);
    EXPECT_EQ(quad.source.right, 720);
    EXPECT_EQ(quad.destination.bottom, 220);
}
}
