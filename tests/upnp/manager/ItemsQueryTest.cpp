// The items query over scripted servers: batches of 50, the requested order whatever
// the order of the answers, pairs that cannot be asked, cancel, and a call another
// thread sends while the answers are placed.
#include "upnp/manager/ItemsQuery.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"
#include "upnp/manager/ProgressWindow.h"
#include "upnp/manager/ResultListTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace manager_test;

namespace {

class LoadedListener final : public ComObject<IResultListEvents, IItemsQueryEvents> {
public:
    HRESULT OnItemRemoved(LONG) override { return E_UNEXPECTED; }
    HRESULT OnItemInserted(LONG) override { return E_UNEXPECTED; }
    HRESULT OnItemChanged(LONG) override { return E_UNEXPECTED; }
    HRESULT OnEntryLoaded(LONG position, LONG requestedIndex) override
    {
        shadow.insert(shadow.begin() + position, requestedIndex);
        if (whenLoaded)
            whenLoaded();
        return S_OK;
    }

    std::vector<LONG> shadow;
    std::function<void()> whenLoaded;
};

// A window of the test's thread whose message runs a call, as a host runs another
// thread's call by a sent message.
class CallWindow final : public IProgressWindowSink {
public:
    CallWindow() { ProgressWindow::Create(this, &window); }
    ~CallWindow() { ProgressWindow::Destroy(window); }
    void OnMessage(UINT, WPARAM, LPARAM) override { call(); }
    void OnTimer(UINT_PTR) override {}

    HWND window = nullptr;
    std::function<void()> call;
};

class ItemsQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgressWindow::RegisterClass();
        core->SetReady();
        core->AppendServer(nullptr, first);
        core->AppendServer(nullptr, second);
    }

    // Requested index i names "o<i>" on the first server when i is even, else on the
    // second; the listed indexes name what cannot be asked instead.
    void Start(std::size_t count, const std::vector<std::size_t>& unaskable = {})
    {
        std::vector<std::wstring> udns;
        std::vector<std::wstring> ids;
        for (std::size_t at = 0; at < count; ++at) {
            udns.push_back(at % 2 == 0 ? L"first" : L"second");
            ids.push_back(L"o" + std::to_wstring(at));
        }
        for (std::size_t which = 0; which < unaskable.size(); ++which) {
            const std::size_t at = unaskable[which];
            if (which == 0)
                ids[at].clear();
            else if (which == 1)
                udns[at].clear();
            else
                udns[at] = L"nowhere";
        }
        ASSERT_EQ(S_OK, CreateRequest(query));
        query->SetListener(static_cast<IItemsQueryEvents*>(listener.Get()));
        ASSERT_EQ(S_OK, query->Setup(core, udns, ids, sink.Get(), nullptr));
    }

    std::size_t Calls() { return first->Client()->CallCount() + second->Client()->CallCount(); }

    // Answers the calls from index `from` on, the second server's first.
    void AnswerFrom(std::size_t firstFrom, std::size_t secondFrom)
    {
        for (ScriptedEntry* server : {second.Get(), first.Get()}) {
            ScriptedClient* client = server->Client();
            const std::size_t end = client->CallCount();
            for (std::size_t call = server == first.Get() ? firstFrom : secondFrom; call < end; ++call) {
                const std::wstring id = client->CallAt(call).objectId;
                client->AnswerCall(call, {{id, L"title " + id}}, 1);
            }
        }
    }

    std::shared_ptr<ManagerCore> core = std::make_shared<ManagerCore>();
    ComPtr<ScriptedEntry> first = MakeComObject<ScriptedEntry>(L"first");
    ComPtr<ScriptedEntry> second = MakeComObject<ScriptedEntry>(L"second");
    ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
    ComPtr<LoadedListener> listener = MakeComObject<LoadedListener>();
    ComPtr<ItemsQuery> query;
};

}

TEST_F(ItemsQueryTest, BatchesOfFiftyFillTheListInTheRequestedOrder)
{
    const std::vector<std::size_t> unaskable{10, 61, 112};
    Start(123, unaskable);
    EXPECT_EQ(1, sink->started);
    EXPECT_EQ(50u, Calls());
    // Half of the batch answered: nothing more goes out.
    const std::size_t firstDone = first->Client()->CallCount();
    AnswerFrom(0, second->Client()->CallCount());
    EXPECT_EQ(50u, Calls());
    AnswerFrom(firstDone, 0);
    EXPECT_EQ(100u, Calls());
    AnswerFrom(first->Client()->CallCount() - 25, second->Client()->CallCount() - 25);
    EXPECT_EQ(120u, Calls());
    AnswerFrom(first->Client()->CallCount() - 10, second->Client()->CallCount() - 10);
    EXPECT_EQ(1, sink->finished);
    EXPECT_EQ(0, query->IsBusy());

    ASSERT_TRUE(PumpUntil([&] { return query->GetCount() == 120; }));
    std::vector<LONG> expected;
    for (LONG at = 0; at < 123; ++at) {
        if (std::find(unaskable.begin(), unaskable.end(), static_cast<std::size_t>(at)) == unaskable.end())
            expected.push_back(at);
    }
    EXPECT_EQ(expected, listener->shadow);
    BSTR title = nullptr;
    query->GetTitle(10, &title);
    EXPECT_EQ(L"title o11", BstrView(title));
    SysFreeString(title);
}

TEST_F(ItemsQueryTest, CancelFinishesOnceAndStartsNothingMore)
{
    Start(60);
    ASSERT_EQ(50u, Calls());
    EXPECT_EQ(S_OK, query->Cancel());
    EXPECT_EQ(1, sink->finished);
    EXPECT_EQ(0, query->IsBusy());
    AnswerFrom(0, 0);
    EXPECT_EQ(50u, Calls());
    EXPECT_EQ(1, sink->finished);
}

// Another thread's call that waits (pumping) for the next item arrives while the first
// is placed: the rest of the answers still reach the list during that wait.
TEST_F(ItemsQueryTest, ACallSentWhileAnItemIsPlacedMayWaitForTheNextOne)
{
    CallWindow host;
    ASSERT_TRUE(host.window);
    bool sawBoth = false;
    host.call = [&] { sawBoth = PumpUntil([&] { return query->GetCount() == 2; }, std::chrono::seconds(5)); };
    std::thread sender;
    listener->whenLoaded = [&] {
        if (sender.joinable())
            return;
        sender = std::thread([&] { SendMessageW(host.window, WM_USER, 0, 0); });
        while (MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_SENDMESSAGE) != WAIT_OBJECT_0)
            std::this_thread::yield();
    };
    Start(2);
    ASSERT_EQ(2u, Calls());
    // Both answers wait in the query's queue before the first is placed.
    AnswerFrom(0, 0);
    ASSERT_TRUE(PumpUntil([&] { return sender.joinable(); }));
    sender.join();
    EXPECT_TRUE(sawBoth);
    EXPECT_EQ((std::vector<LONG>{0, 1}), listener->shadow);
}
