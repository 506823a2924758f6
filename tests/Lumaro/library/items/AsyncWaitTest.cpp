// The create sink and its message-pumping wait: a create to the in-process server,
// a quit or a cancel during the wait, a failed create, and a completion that comes
// after the wait gave up.
#include "Lumaro/library/items/AsyncWait.h"
#include "Lumaro/library/AppTestHost.h"
#include "idl/ContentDirectoryClient.h"
#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/MediaStore.h"
#include "platform/com/ComIdentity.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/Thread.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/WindowTestHelpers.h"
#include "support/LibraryStore.h"
#include "support/NetworkNamespace.h"
#include "upnp/manager/UpnpManager.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

ComPtr<ChangeSinkEx> MakeSink()
{
    ComPtr<ChangeSinkEx> sink;
    EXPECT_EQ(S_OK, ChangeSinkEx::Create(sink.GetAddressOf()));
    return sink;
}

// Takes the calling thread's messages up to WM_QUIT; its exit code, or -1 when the queue
// ran dry first.
int QuitCode()
{
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            return static_cast<int>(message.wParam);
    }
    return -1;
}

std::unique_ptr<MediaObject> MediaDataRecord(const std::wstring& title)
{
    std::vector<std::unique_ptr<MediaElement>> elements;
    elements.push_back(import_test::MakeElement(L"dc:title", title));
    return import_test::MakeObject(false, L"object.item.mediadata", std::move(elements));
}

}

TEST(AsyncWaitTest, CreateOnTheInProcessServerGivesTheObjectAndItsOrigin)
{
    REQUIRE_PRIVATE_NETWORK();
    folder_test::IsolatedFolders folders;
    const std::wstring dataFolder = Utf8ToWide(folders.DataFolder());
    MediaStore* store = test_support::OpenLibrary(dataFolder);
    ASSERT_NE(nullptr, store);
    const std::int64_t mediaData = store->GetPredefinedContainerId(PredefinedMediaData);
    ASSERT_NE(-1, mediaData);

    std::unique_ptr<UpnpManager> manager;
    ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&manager));
    manager->Start(dataFolder, true);
    ASSERT_TRUE(manager->WaitReady(20000));
    ComPtr<IUpnpServiceClient> local;
    ASSERT_EQ(S_OK, manager->GetLocalContentDirectory(local.GetAddressOf()));
    ComPtr<IContentDirectoryClient> directory;
    ASSERT_EQ(S_OK,
              local->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(directory.GetAddressOf())));

    ComPtr<ChangeSinkEx> sink = MakeSink();
    sink->SetCancelSource(MakeComObject<app_test::RecordingProgressSink>().Get());
    ASSERT_EQ(S_OK, directory->CreateObject(std::to_wstring(mediaData), MediaDataRecord(L"Made Here"), sink.Get()));
    EXPECT_EQ(S_OK, AsyncWait::PumpUntilDone(sink.Get()));

    std::unique_ptr<MediaObject> created;
    std::wstring id;
    ComPtr<IUpnpServiceClient> origin;
    sink->TakeCreated(&created, &id, origin.GetAddressOf());
    ASSERT_TRUE(created);
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(id, created->objectId.GetText());
    EXPECT_EQ(L"Made Here", created->GetElementValue(L"dc:title", L""));
    EXPECT_TRUE(IsSameObject(origin.Get(), local.Get()));
    manager->Stop();
}

TEST(AsyncWaitTest, QuitEndsTheWaitAndReachesTheOuterLoop)
{
    // The quit comes alone (GetMessageW takes it) or behind another message (the peek does).
    for (bool behindMessage : {false, true}) {
        ComPtr<ChangeSinkEx> sink = MakeSink();
        if (behindMessage) {
            ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0));
        }
        PostQuitMessage(behindMessage ? 9 : 7);
        EXPECT_EQ(E_ABORT, AsyncWait::PumpUntilDone(sink.Get())) << behindMessage;
        EXPECT_EQ(behindMessage ? 9 : 7, QuitCode()) << behindMessage;
    }
}

TEST(AsyncWaitTest, CancelOfThePageWaitOrAFailedCreateEndsTheWait)
{
    ComPtr<ChangeSinkEx> cancelled = MakeSink();
    ComPtr<app_test::RecordingProgressSink> pageWait = MakeComObject<app_test::RecordingProgressSink>();
    cancelled->SetCancelSource(pageWait.Get());
    pageWait->cancel = true;
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0));
    EXPECT_EQ(E_ABORT, AsyncWait::PumpUntilDone(cancelled.Get()));

    // The failure comes from another thread while the wait sleeps.
    ComPtr<ChangeSinkEx> failed = MakeSink();
    const HRESULT refused = static_cast<HRESULT>(0x889102C0);
    std::thread completion([&] { failed->OnError(nullptr, refused); });
    EXPECT_EQ(refused, AsyncWait::PumpUntilDone(failed.Get()));
    completion.join();
    EXPECT_EQ(-1, QuitCode());
}

// Another thread sends the waiting thread a message whose handler pumps the thread's
// messages while the create completes: the wait must still see the completion. Only a
// wait still running after 10 s gets a quit, which stands for the next unrelated message.
TEST(AsyncWaitTest, TheWaitEndsAfterASentMessagesHandlerPumpedThroughTheCompletion)
{
    ComPtr<ChangeSinkEx> sink = MakeSink();
    TestWindow page([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_APP)
            return std::nullopt;
        std::thread([&] { sink->OnCreateObject(nullptr, L"5", MediaDataRecord(L"Here")); }).join();
        QuitCode();
        return 0;
    });
    SentMessageWatch watch(page.Get(), WM_APP, 4);
    const HRESULT result = AsyncWait::PumpUntilDone(sink.Get());
    const bool quitPosted = watch.End();
    EXPECT_EQ(S_OK, result);
    EXPECT_FALSE(quitPosted) << "the wait slept on after the create had completed";
    QuitCode();
}

TEST(AsyncWaitTest, ACompletionAfterTheWaitGaveUpLandsInTheSinkItsRequestHolds)
{
    ComPtr<IContentDirectorySink> heldByRequest;
    {
        ComPtr<ChangeSinkEx> sink = MakeSink();
        heldByRequest = sink;
        PostQuitMessage(3);
        EXPECT_EQ(E_ABORT, AsyncWait::PumpUntilDone(sink.Get()));
        EXPECT_EQ(3, QuitCode());
    }
    std::thread late([&] {
        EXPECT_EQ(S_OK, heldByRequest->OnCreateObject(nullptr, L"17", MediaDataRecord(L"Late")));
        heldByRequest = nullptr;
    });
    late.join();
    QuitCode();
}
