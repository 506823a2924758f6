// Pictures the slideshow downloads from a loopback server: the progress of a download
// and a move that waits for it, a stop that cancels a download and leaves the loader
// working, and a download that fails.
#include "Lumaro/player/PlayerEvents.h"
#include "SlideshowTestHelpers.h"
#include "support/MonitorFolders.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

using namespace slideshow_test;

namespace {

// Holds the server's thread before a body chunk until the test opens it.
class ChunkGate {
public:
    void Wait()
    {
        std::unique_lock guard(lock_);
        opened_.wait(guard, [this] { return open_; });
    }
    void Open()
    {
        {
            std::lock_guard guard(lock_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};

class SlideshowLoadingTest : public ShowTest {
protected:
    void SetUp() override
    {
        ShowTest::SetUp();
        ASSERT_NE(server.Port(), 0);
    }

    // The server's thread may wait at the gate: it is opened before the server ends.
    void TearDown() override
    {
        gate.Open();
        ShowTest::TearDown();
    }

    std::string FileBytes(const std::string& name)
    {
        std::ifstream file(folder.Path() + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // Serves the picture file at the path in two halves, the second held at the gate.
    void ServeHeld(const std::string& path, const std::string& body)
    {
        test_support::HttpReply reply;
        reply.pathPrefix = path;
        reply.headers = {"Content-Type: image/png", "Content-Length: " + std::to_string(body.size())};
        reply.chunks = {body.substr(0, body.size() / 2), body.substr(body.size() / 2)};
        reply.beforeChunk = [this](std::size_t) { gate.Wait(); };
        server.Add(std::move(reply));
    }

    ComPtr<ISearchResultItem> Served(const std::string& path)
    {
        return ItemOf(L"object.item.imageItem.photo", Utf8ToWide(server.Url(path)));
    }

    ChunkGate gate;
    test_support::TestHttpServer server;
};

TEST_F(SlideshowLoadingTest, ADownloadReportsItsProgressAndAMoveToItWaitsForIt)
{
    const std::string body = FileBytes("blue.png");
    ServeHeld("/blue.png", body);
    ComPtr<ItemList> list = MakeComObject<ItemList>();
    list->Append(ItemOf(L"object.item.imageItem.photo", Picture("red", 0)).Get());
    list->Append(Served("/blue.png").Get());
    ASSERT_EQ(show.Start(static_cast<ISearchResult*>(list.Get()), 0, false, false, true), S_OK);
    // The loader takes the shown picture first, then the next one from the server.
    ASSERT_TRUE(server.WaitForRequests(1));
    show.Tick(0);
    EXPECT_EQ(CurrentName(), L"red0");
    EXPECT_EQ(show.GetLoadingProgress(), -1) << "the shown picture is a loaded file";
    sink.Take();

    show.Next();
    EXPECT_EQ(sink.Take(), Events{}) << "the move waits for the download";
    EXPECT_EQ(CurrentName(), L"red0");
    const LONG half = static_cast<LONG>(static_cast<float>(body.size() / 2) / static_cast<float>(body.size()) * 100);
    EXPECT_TRUE(monitor_test::WaitUntil([&] { return show.GetLoadingProgress() == half; }))
        << show.GetLoadingProgress() << " instead of " << half;

    gate.Open();
    show.WaitForLoads();
    show.Tick(0);
    EXPECT_EQ(sink.Take(), Events{PlayerEvent::kSlideshowPictureChange});
    EXPECT_EQ(CurrentName(), L"blue");
    EXPECT_EQ(show.GetLoadingProgress(), -1);
    show.Tick(1000);
    ExpectBlue(PixelAt(Painted(), 720, 360, 240));
}

TEST_F(SlideshowLoadingTest, AStopDuringADownloadCancelsItAndTheLoaderGoesOn)
{
    ServeHeld("/slow.png", FileBytes("lime.png"));
    ComPtr<ItemList> list = MakeComObject<ItemList>();
    list->Append(Served("/slow.png").Get());
    ASSERT_EQ(show.Start(static_cast<ISearchResult*>(list.Get()), 0, false, false, false), S_OK);
    ASSERT_TRUE(server.WaitForRequests(1));
    show.Stop(false);
    // Returns once the loader has left the download, while the rest of it is held.
    show.WaitForLoads();
    EXPECT_FALSE(show.IsActive());

    ComPtr<ItemList> local = Pictures(1);
    Start(local.Get(), 0);
    EXPECT_EQ(CurrentName(), L"red0");
    EXPECT_EQ(show.BitmapsHeld(), 1);
    EXPECT_EQ(show.GetLoadingProgress(), -1);
}

TEST_F(SlideshowLoadingTest, AFailedDownloadIsAnEmptyLayerAndTheShowMovesOn)
{
    Settings::MainProcessRecord().slideShowEffect = 0;
    ComPtr<ItemList> list = MakeComObject<ItemList>();
    list->Append(Served("/missing.png").Get());
    list->Append(ItemOf(L"object.item.imageItem.photo", Picture("blue", 1)).Get());
    Start(list.Get(), 0, false);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(show.GetLoadingProgress(), -1) << "loaded, without a picture";
    EXPECT_EQ(PixelAt(Painted(), 720, 360, 240), 0u) << "nothing drawn";
    sink.Take();
    show.Tick(6000);
    EXPECT_EQ(sink.Take(), Events{});
    show.Tick(1);
    EXPECT_EQ(sink.Take(), Events{PlayerEvent::kSlideshowPictureChange});
    Settle();
    EXPECT_EQ(show.GetPositionText(), L"2 / 2");
    ExpectBlue(PixelAt(Painted(), 720, 360, 240));
}

} // namespace
