// The server list over scripted servers: sorted by name without regard to case, a
// server taken on again replaces its entry, and a leaving server takes its entry.
#include "upnp/manager/ServerListRequest.h"
#include "upnp/manager/ProgressWindow.h"
#include "upnp/manager/ResultListTestHelpers.h"

#include <gtest/gtest.h>

using namespace manager_test;

namespace {

// Drives one request against a bare ManagerCore, with no manager and no network. Tests play the
// manager's part through OfferServer and WithdrawServer.
class ServerListRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgressWindow::RegisterClass();
        ASSERT_EQ(S_OK, CreateRequest(request));
        request->Attach(core, usiContentDirectory, sink.Get(), nullptr);
        // Set while the list is still empty, so the shadow starts out equal to it. Insertions made
        // before this would be missing from the shadow for good.
        listener = ListenTo(static_cast<IServerList*>(request.Get()));
    }

    std::vector<std::wstring> ListedNames()
    {
        const std::vector<std::wstring> names = TitlesOf(static_cast<IServerList*>(request.Get()));
        // Every look at the names also checks that the reported changes alone rebuild the same
        // list, order included.
        EXPECT_EQ(names, listener->shadow);
        return names;
    }

    std::shared_ptr<ManagerCore> core = std::make_shared<ManagerCore>();
    ComPtr<CountingSink> sink = MakeComObject<CountingSink>();
    ComPtr<ServerListRequest> request;
    ComPtr<ShadowListener> listener;
};

using Names = std::vector<std::wstring>;

}

TEST_F(ServerListRequestTest, ServersAreSortedByNameWithoutRegardToCaseAndLeaveWithTheirEntries)
{
    ComPtr<ScriptedEntry> kitchen = MakeComObject<ScriptedEntry>(L"kitchen");
    ComPtr<ScriptedEntry> attic = MakeComObject<ScriptedEntry>(L"Attic");
    ComPtr<ScriptedEntry> bedroom = MakeComObject<ScriptedEntry>(L"bedroom");
    OfferServer(*core, *request, kitchen.Get());
    OfferServer(*core, *request, attic.Get());
    OfferServer(*core, *request, bedroom.Get());
    // The entry may show up later than the offer, so the count is awaited with messages being
    // pumped.
    ASSERT_TRUE(PumpUntil([&] { return request->GetCount() == 3; }));
    EXPECT_EQ((Names{L"Attic", L"bedroom", L"kitchen"}), ListedNames());

    ComPtr<IMediaServerEntry> found;
    BSTR udn = nullptr;
    // Outputs that are not wanted are passed as null. The UDN reads "bedroom" because a
    // ScriptedEntry gives its name for both texts.
    request->GetServer(1, nullptr, &udn, found.GetAddressOf());
    EXPECT_EQ(L"bedroom", BstrView(udn));
    SysFreeString(udn);
    EXPECT_EQ(found.Get(), static_cast<IMediaServerEntry*>(bedroom.Get()));
    BSTR name = nullptr;
    request->FindServer(kitchen.Get(), &name, nullptr);
    EXPECT_EQ(L"kitchen", BstrView(name));
    SysFreeString(name);

    const int progressBefore = listener->changes;
    WithdrawServer(*core, *request, attic.Get());
    ASSERT_TRUE(PumpUntil([&] { return request->GetCount() == 2; }));
    EXPECT_EQ((Names{L"bedroom", L"kitchen"}), ListedNames());
    // Exactly one change: the departure removes Attic's row and leaves the other two unreported.
    EXPECT_EQ(progressBefore + 1, listener->changes);

    OfferServer(*core, *request, attic.Get());
    ASSERT_TRUE(PumpUntil([&] { return request->GetCount() == 3; }));
    EXPECT_EQ((Names{L"Attic", L"bedroom", L"kitchen"}), ListedNames());
    // Each server is counted off as soon as it is taken on.
    EXPECT_EQ(sink->started.load(), sink->finished.load());
    // Listing a server must not browse it.
    EXPECT_EQ(0u, kitchen->Client()->CallCount());

    EXPECT_EQ(S_OK, request->StopEvents());
    // StopEvents has to take the request off the client's receivers, or a later container update
    // would still reach it.
    EXPECT_EQ(0u, kitchen->Client()->Receivers());
}
