// The items query over scripted servers: batches of 50, the requested order whatever
// the order of the answers, pairs that cannot be asked, and cancel.
#include "upnp/manager/ItemsQuery.h"
#include "upnp/manager/ProgressWindow.h"
#include "upnp/manager/ResultListTestHelpers.h"

#include <gtest/gtest.h>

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
        return S_OK;
    }

    std::vector<LONG> shadow;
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
