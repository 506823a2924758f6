/*
 * Drives LocalResourceOperations through a real action queue and checks what reaches the transfer
 * sink. A call on the test thread puts an action in the queue; RunningLink takes it out on the
 * chain, runs it and completes it, and the sink records the outcome as a line. The tests wait for
 * the link's run count before they read those lines. Closing the link holds an action in the
 * queue, so that a token can be switched before the work begins.
 */
#include "upnp/control/LocalResourceOperations.h"
#include "ControlPointHelpers.h"

#include "platform/com/ComObject.h"
#include "platform/text/Utf.h"
#include "support/StreamBytes.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"
#include "upnp/soap/LocalResourceActions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

namespace {

// The sink's calls as lines: "copied", "moved", "stream <bytes> <type>", "error 0x...".
class RecordingTransferSink final : public ComObject<IResourceTransferSink> {
public:
    HRESULT OnError(IUnknown* owner, HRESULT result) override
    {
        char text[32];
        // The cast lets %08X print the bits of a negative HRESULT, as in 0x800704D3; the line
        // takes 16 characters and a null, well within the buffer.
        std::snprintf(text, sizeof text, "error 0x%08X", static_cast<unsigned>(result));
        return Record(owner, text);
    }
    HRESULT ResourceCopied(IUnknown* owner) override { return Record(owner, "copied"); }
    HRESULT ResourceMoved(IUnknown* owner) override { return Record(owner, "moved"); }
    HRESULT ResourceStreamReady(IUnknown* owner, IStream* stream, const std::wstring& text) override
    {
        // The stream is read to its end inside the call, so the line holds the content itself.
        return Record(owner, "stream " + test_support::ReadWholeStream(stream) + " " + WideToUtf8(text));
    }

    std::vector<std::string> lines;
    // Kept without a reference, just for comparing with the owner that was passed in.
    IUnknown* lastOwner = nullptr;

private:
    HRESULT Record(IUnknown* owner, const std::string& line)
    {
        lastOwner = owner;
        lines.push_back(line);
        return S_OK;
    }
};

class SwitchedToken final : public ComObject<ICancelToken> {
public:
    HRESULT IsCancelled(BOOL* cancelled) override
    {
        *cancelled = on.load() ? TRUE : FALSE;
        return S_OK;
    }
    // Atomic because the test turns it while the chain may be asking.
    std::atomic<bool> on{false};
};

// The in-process server's part, played by a chain link: while open, each action it
// finds in the queue runs its body and reports.
class RunningLink final : public ChainLink {
public:
    explicit RunningLink(ActionQueue& queue) : queue_(queue) {}
    void PreSelect(PollSet&, int&) override {}
    void PostSelect(int, const PollSet&) override
    {
        // open is read again before each Dequeue, so a closed link leaves the action waiting in
        // the queue. The cast holds only while nothing but a LocalResourceAction is queued here.
        // ran goes up last, after the report and the release, so a test that sees the count can
        // read the sink's lines.
        while (UpnpAction* action = open ? queue_.Dequeue() : nullptr) {
            auto* local = static_cast<LocalResourceAction*>(action);
            local->Complete(local->Invoke());
            action->ReleaseHolder();
            ++ran;
        }
    }

    std::atomic<bool> open{true};
    std::atomic<int> ran{0};

private:
    ActionQueue& queue_;
};

// The running chain and the queue its link reads; the chain stops before the queue goes,
// since stopping wakes the link once more.
class ChainWithActionQueue : public web_test::RunningChain {
public:
    // This has to stand in the derived destructor: its body runs before the queue member is
    // destroyed, the base class's destructor only afterwards.
    ~ChainWithActionQueue() { StopChain(); }

    ActionQueue queue{chain};
};

class LocalResourceOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        link = std::make_shared<RunningLink>(queue);
        running.chain.AddLink(link);
        std::ofstream(folder.File("source.bin"), std::ios::binary) << "local bytes";
    }
    // count is the total since the test began, not a number of further runs, and has to be met
    // exactly.
    bool WaitForRuns(int count)
    {
        return control_test::WaitUntil([&] { return link->ran == count; });
    }

    // Declared ahead of the chain and so destroyed after it, when no action can still be using the
    // files.
    test_support::TemporaryFolder folder{"lumaro-local-resources"};
    ChainWithActionQueue running;
    ActionQueue& queue = running.queue;
    std::shared_ptr<RunningLink> link;
    ComPtr<RecordingTransferSink> sink = MakeComObject<RecordingTransferSink>();
    ComPtr<RecordingTransferSink> owner = MakeComObject<RecordingTransferSink>();
};

TEST_F(LocalResourceOperationsTest, CopyAndOpenStreamReportTheirSuccessToTheSink)
{
    test_support::TestHttpServer web;
    web.Add(test_support::HttpReply::Ok("web bytes", "image/png"));
    ASSERT_EQ(LocalResourceOperations::Copy(queue, owner.Get(), Utf8ToWide(folder.File("source.bin")),
                                            Utf8ToWide(folder.File("copy.bin")), sink.Get(), nullptr),
              S_OK);
    ASSERT_EQ(LocalResourceOperations::OpenStream(queue, owner.Get(), Utf8ToWide(web.Url("/picture.png")), nullptr, 0,
                                                  sink.Get(), nullptr),
              S_OK);
    ASSERT_TRUE(WaitForRuns(2));
    // The sequence also shows that the actions ran in the order they were queued.
    EXPECT_EQ(sink->lines, (std::vector<std::string>{"copied", "stream web bytes image/png"}));
    EXPECT_EQ(sink->lastOwner, owner.Get());
    std::ifstream copied(folder.File("copy.bin"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "local bytes");
}

TEST_F(LocalResourceOperationsTest, ATokenThatTurnsTrueStopsACopy)
{
    ComPtr<SwitchedToken> token = MakeComObject<SwitchedToken>();
    // Held back until the token has turned.
    link->open = false;
    ASSERT_EQ(LocalResourceOperations::Copy(queue, owner.Get(), Utf8ToWide(folder.File("source.bin")),
                                            Utf8ToWide(folder.File("copy.bin")), sink.Get(), token.Get()),
              S_OK);
    // The token turns before the link opens, so the copy can't start while it still reads false.
    // Setting open wakes nobody, hence the Wake that follows.
    token->on = true;
    link->open = true;
    running.chain.Wake();
    ASSERT_TRUE(WaitForRuns(1));
    EXPECT_EQ(sink->lines, std::vector<std::string>{"error 0x800704D3"});
    EXPECT_FALSE(std::ifstream(folder.File("copy.bin")).good());
    EXPECT_EQ(LocalResourceOperations::Move(queue, owner.Get(), L"a", L"b", nullptr, nullptr), E_POINTER);
}

} // namespace
