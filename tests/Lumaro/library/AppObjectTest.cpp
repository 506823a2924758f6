/*
 * Drives the application object mostly from the test's own thread and looks for its effects
 * outside it: database files, window classes, settings, the import queue as another process sees
 * it, requests at a local HTTP server and the trace log. Objects created in one test share its
 * data folder, so a second one meets what the first left behind. Several checks depend on
 * releasing the object first, because that ends its work. The library clearing test uses the UI
 * thread host instead, since it watches a window.
 */
#include "Lumaro/library/AppObject.h"
#include "AppObjectTestHelpers.h"
#include "AppTestHost.h"
#include "Lumaro/library/AudioscrobblerQueue.h"

#include "common/ProductKeyValues.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/com/Bstr.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/ShellRegistry.h"
#include "platform/text/Utf.h"
#include "platform/window/Window.h"
#include "support/ChildProcess.h"
#include "support/LibraryStore.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// How many threads of this process run at nice 19.
int ThreadsAtNice19()
{
    // One entry in the folder is one thread, so the result is a snapshot that can change while
    // threads start; callers poll it.
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        count += ThreadNice(task.path()) == 19;
    return count;
}

class AppObjectTest : public ::testing::Test {
protected:
    // Starts an object over the test's data folder with null for the three arguments before the
    // output, so it has to start without them. The caller's pointer must be empty or released
    // first, as app is handed over as a bare output address.
    HRESULT Create(ComPtr<ILumaro>& app, const AppObject::Seams& seams = AppObject::Seams{})
    {
        return AppObject::Create(L"/opt/lumaro/", Utf8ToWide(folders.DataFolder()), nullptr, nullptr, nullptr,
                                 app.GetAddressOf(), seams);
    }

    // Takes the getter as a member pointer, so the path, version, file name and log getters share
    // one check of their result.
    std::wstring Text(HRESULT (ILumaro::*method)(BSTR*), ILumaro* app)
    {
        Bstr text;
        EXPECT_EQ((app->*method)(&text), S_OK);
        return std::wstring(text.view());
    }

    // New for each test, but shared by all objects a test creates; the restart tests rely on that.
    folder_test::IsolatedFolders folders;
};

TEST_F(AppObjectTest, StartsWithItsQueuesDatabasesAndWindowClasses)
{
    // Taken before the start, so that threads already at nice 19 are not counted as the object's.
    const int lowThreadsBefore = ThreadsAtNice19();
    ComPtr<ILumaro> app;
    ASSERT_EQ(Create(app), S_OK);
    ASSERT_TRUE(app);
    EXPECT_TRUE(std::filesystem::exists(folders.DataFolder() + "Usage.db"));
    EXPECT_TRUE(std::filesystem::exists(folders.DataFolder() + "ImportQueue.db"));
    // The queue workers lower themselves as they start.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Leaves the loop early once four are seen. The exact comparison after it fails for a fifth
    // thread as well as for a missing one.
    while (ThreadsAtNice19() - lowThreadsBefore < 4 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(ThreadsAtNice19() - lowThreadsBefore, 4);
    for (const wchar_t* name : {L"LumaroQueryResultBaseWindow", L"LumaroDrivesWindow", L"LumaroFlickrUploaderWindow"}) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.lpszClassName = name;
        // RegisterClassW gives 0 for a class name already in use, so 0 here means the object
        // registered it. Any other value would mean that this very call did.
        EXPECT_EQ(RegisterClassW(&windowClass), 0) << "not registered yet";
    }

    EXPECT_EQ(Text(&ILumaro::GetApplicationPath, app.Get()), L"/opt/lumaro/");
    EXPECT_EQ(Text(&ILumaro::GetUserDataPath, app.Get()), Utf8ToWide(folders.DataFolder()));
    EXPECT_EQ(Text(&ILumaro::get_Version, app.Get()), L"4.2.0505");
    Bstr escaped;
    ASSERT_EQ(app->EscapeUPnPString(Bstr(L"a\"b\\c").Get(), &escaped), S_OK);
    EXPECT_EQ(escaped.view(), L"a\\\"b\\\\c");
    ComPtr<ILumaroDatabase> database;
    ASSERT_EQ(app->get_database(database.GetAddressOf()), S_OK);
    EXPECT_TRUE(database);
    ComPtr<ILumaroDrives> drives;
    ASSERT_EQ(app->GetDrives(nullptr, drives.GetAddressOf()), S_OK);
    EXPECT_TRUE(drives);
    EXPECT_EQ(app->PostToAudioscrobbler(nullptr), E_INVALIDARG);

    // The suspend notifications are a second interface of the same object, reached through
    // QueryInterface.
    ComPtr<IAppSuspendNotify> suspend;
    ASSERT_EQ(app->QueryInterface(IAppSuspendNotify::Iid, reinterpret_cast<void**>(suspend.GetAddressOf())), S_OK);
    EXPECT_EQ(suspend->OnSuspend(), S_OK);
    EXPECT_EQ(suspend->OnResume(), S_OK);
}

// Whatever fails, the stored plays are loaded before the object goes.
TEST_F(AppObjectTest, CreateReturnsTheFirstStartFailure)
{
    // Two plays, so that the count handed to the callback cannot be mistaken for that of an empty
    // store.
    ScrobbleRecord play;
    play.title = L"Kept";
    AudioscrobblerQueue::Store({play, play});
    std::vector<std::size_t> loads;
    AppObject::Seams failingManager;
    failingManager.failManagerStart = E_ACCESSDENIED;
    // The callback receives the number of stored plays. The vector has no lock and is read after
    // the last Create has returned, so the callback must have run by then.
    failingManager.pendingPlaysLoaded = [&](std::size_t storedPlays) { loads.push_back(storedPlays); };
    AppObject::Seams failingQueue;
    failingQueue.pendingPlaysLoaded = failingManager.pendingPlaysLoaded;
    ComPtr<ILumaro> app;
    EXPECT_EQ(Create(app, failingManager), E_ACCESSDENIED);
    EXPECT_FALSE(app);

    // A folder where the queue's database belongs: the queue cannot open.
    std::filesystem::create_directory(folders.DataFolder() + "ImportQueue.db");
    // Only failure is required here, as the exact code depends on how the database reports a
    // folder in its place.
    EXPECT_FALSE(SUCCEEDED(Create(app, failingQueue)));
    EXPECT_FALSE(app);
    // Now both starts would fail, and the manager's code is the one expected back.
    EXPECT_EQ(Create(app, failingManager), E_ACCESSDENIED);
    // Three failed starts each loaded both plays, so none of them used up what was stored.
    EXPECT_EQ(loads, (std::vector<std::size_t>{2, 2, 2}));
}

TEST_F(AppObjectTest, CheckMessageAnswersOnceADayAcrossRestarts)
{
    VARIANT_BOOL answer = VARIANT_FALSE;
    {
        // The scope releases this object before the next is created, so the second one can know of
        // the check only from what was stored.
        ComPtr<ILumaro> app;
        ASSERT_EQ(Create(app), S_OK);
        ASSERT_EQ(app->CheckMessage(&answer), S_OK);
        EXPECT_EQ(answer, VARIANT_TRUE);
        ASSERT_EQ(app->CheckMessage(&answer), S_OK);
        EXPECT_EQ(answer, VARIANT_FALSE);
    }
    {
        ComPtr<ILumaro> app;
        ASSERT_EQ(Create(app), S_OK);
        ASSERT_EQ(app->CheckMessage(&answer), S_OK);
        EXPECT_EQ(answer, VARIANT_FALSE);
    }
    // The time of the last check is kept as a DATE, a double counting days, in a binary value.
    DATE stored = 0;
    DWORD size = sizeof(stored);
    DWORD type = 0;
    ASSERT_EQ(SHRegGetUSValueW(Settings::ProductKey, L"LastMessageCheck", &type, &stored, &size, FALSE, nullptr, 0),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    // Two days back is more than the one day between checks, so the next object must answer yes
    // without the test having to wait.
    stored -= 2.0;
    SHRegSetUSValueW(Settings::ProductKey, L"LastMessageCheck", REG_BINARY, &stored, sizeof(stored),
                     SHREGSET_FORCE_HKCU);
    ComPtr<ILumaro> app;
    ASSERT_EQ(Create(app), S_OK);
    ASSERT_EQ(app->CheckMessage(&answer), S_OK);
    EXPECT_EQ(answer, VARIANT_TRUE);
}

// The scanner's side of the queue is another process, started before the object's
// threads: it sees the mode and the pause, names the file it imports and queues a
// request, which StopMediaImport then drops.
TEST_F(AppObjectTest, ImportControlWorksOnTheQueueSharedWithAnotherProcess)
{
    // The name is given without ".db"; OpenFileQueue takes the base name.
    const std::wstring base = Utf8ToWide(folders.DataFolder()) + L"ImportQueue";
    SignalPipe toScanner;
    SignalPipe toApp;
    // The child reports through its exit code, because a failed assertion in it would not reach
    // this process. It waits twice: first for the mode and pause to be set, then for the stop.
    const pid_t scanner = StartChild([&] {
        FileQueuePtr queue;
        MonitorMode mode = mmNone;
        BOOL paused = FALSE;
        // The queue is opened only after the first signal, when the object has created it and set
        // both values.
        if (!toScanner.Await() || FAILED(OpenFileQueue(base, &queue)) || FAILED(queue->GetMonitorMode(&mode))
            || FAILED(queue->IsImportPaused(&paused)) || mode != mmFolder || !paused)
            return ChildFailed;
        if (FAILED(queue->SetImportingFilename(L"/music/a.mp3"))
            || FAILED(queue->Add(L"/music/b.mp3", L"", fctModify, FileQueueRequest)))
            return ChildFailed;
        toApp.Signal();
        std::vector<ImportRequest> requests;
        // The request queued above must be gone by now; one still listed means that the stop did
        // not reach the shared queue.
        if (!toScanner.Await() || FAILED(queue->ListImportRequests(&requests)))
            return ChildFailed;
        return requests.empty() ? ChildOk : ChildFailed;
    });
    ComPtr<ILumaro> app;
    ASSERT_EQ(Create(app), S_OK);

    // Mode and pause must both be set before the first signal, as the child checks them just once.
    ASSERT_EQ(app->SetMonitorMode(mmFolder), S_OK);
    LONG mode = mmNone;
    ASSERT_EQ(app->GetMonitorMode(&mode), S_OK);
    EXPECT_EQ(mode, mmFolder);
    ASSERT_EQ(app->PauseMediaImport(VARIANT_TRUE), S_OK);
    VARIANT_BOOL paused = VARIANT_FALSE;
    ASSERT_EQ(app->IsMediaImportPaused(&paused), S_OK);
    EXPECT_EQ(paused, VARIANT_TRUE);
    toScanner.Signal();
    ASSERT_TRUE(toApp.Await());
    EXPECT_EQ(Text(&ILumaro::GetImportingFilename, app.Get()), L"/music/a.mp3");
    ASSERT_EQ(app->StopMediaImport(), S_OK);
    // Sent only after StopMediaImport has returned, so that the child lists the requests as the
    // stop left them.
    toScanner.Signal();
    EXPECT_EQ(WaitChild(scanner), ChildOk);
}

TEST_F(AppObjectTest, ReleaseCancelsTheRunningDownloadAndDropsThePendingOnes)
{
    test_support::TestHttpServer server;
    test_support::HttpReply slow;
    // The length matches the body: 64 chunks of 1024 bytes are 65536. At 100 ms a chunk the reply
    // takes about 6 seconds, which leaves time to release the object in the middle of it.
    slow.headers = {"Content-Length: 65536"};
    slow.chunks.assign(64, std::string(1024, 'x'));
    slow.chunkDelay = std::chrono::milliseconds(100);
    // Further requests would be answered too, so a pending download that did start would show up
    // in the server's count.
    slow.repeat = true;
    server.Add(slow);
    ComPtr<ILumaro> app;
    ASSERT_EQ(Create(app), S_OK);
    // Downloads() is not part of ILumaro, hence the cast. The reference belongs to the object and
    // must not be used after the Reset below.
    DownloadQueue& downloads = static_cast<AppObject*>(app.Get())->Downloads();
    const std::string url = server.Url("/file");
    LONGLONG id = 0;
    // The same address goes to three different files. The id is overwritten each time; the wait
    // below relies on the first download in a new folder having id 1.
    for (const char* name : {"one", "two", "three"})
        downloads.QueueDownload(Utf8ToWide(url), Utf8ToWide(folders.DataFolder() + name), &id);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (downloads.GetDownloadState(1) < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(downloads.GetDownloadState(1), 2);

    // Drops the test's only reference while the first download is still running.
    app.Reset();
    // A single request shows that the second and third never started; the missing files show that
    // the first left no partial one.
    EXPECT_EQ(server.Requests().size(), 1u);
    for (const char* name : {"one", "two", "three"})
        EXPECT_FALSE(std::filesystem::exists(folders.DataFolder() + name)) << name;
}

TEST_F(AppObjectTest, PlaysStoredBeforeAStartAreSubmittedWithTheNextOne)
{
    test_support::TestHttpServer server;
    const std::string host = server.Url();
    // Written before the object is created, so that its client finds this server as the service.
    ASSERT_EQ(
        settings_test::WriteString(HKEY_LOCAL_MACHINE, AudioscrobblerClient::kServiceUrlSetting, Utf8ToWide(host)),
        ERROR_SUCCESS);
    // The third line names the address for submissions, which leads the second request back to
    // this server. The path prefixes keep the two replies apart.
    test_support::HttpReply handshake = test_support::HttpReply::Ok("UPTODATE\nc\n" + server.Url("/submit") + "\n");
    handshake.pathPrefix = "/?hs=true";
    server.Add(handshake);
    test_support::HttpReply refusal = test_support::HttpReply::Ok("BADAUTH\n");
    refusal.pathPrefix = "/submit";
    server.Add(refusal);
    ScrobbleRecord earlier;
    earlier.title = L"Earlier";
    // Has to be stored before Create, since an object loads the earlier plays as it starts.
    AudioscrobblerQueue::Store({earlier});

    ComPtr<ILumaro> app;
    ASSERT_EQ(Create(app), S_OK);
    ASSERT_EQ(app->SetAudioscrobblerLogin(Bstr(L"user").Get(), Bstr(L"secret").Get()), S_OK);
    ScrobbleRecord now;
    now.title = L"Now";
    ASSERT_EQ(static_cast<AppObject*>(app.Get())->QueuePlay(now), S_OK);
    // The first request is the handshake and the second the submission, so the wait for two makes
    // index 1 valid.
    ASSERT_TRUE(server.WaitForRequests(2));
    const std::string body = server.Requests()[1].body;
    // Both plays travel in one submission, the stored one ahead of the new one.
    EXPECT_NE(body.find("&t[0]=Earlier&"), std::string::npos) << body;
    EXPECT_NE(body.find("&t[1]=Now&"), std::string::npos) << body;

    // The refusal is reported once, after the worker stored what it could not submit.
    VARIANT_BOOL refused = VARIANT_FALSE;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The server has seen the request before the worker has dealt with the reply, so the flag may
    // take a moment to appear.
    while (refused == VARIANT_FALSE && std::chrono::steady_clock::now() < end) {
        ASSERT_EQ(app->IsAudioscrobblerBadPassword(&refused), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(refused, VARIANT_TRUE);
    ASSERT_EQ(app->IsAudioscrobblerBadPassword(&refused), S_OK);
    EXPECT_EQ(refused, VARIANT_FALSE);
    // Released before the store is read, so the worker can no longer change it. Both plays must
    // still be there, as the service refused them.
    app.Reset();
    EXPECT_EQ(AudioscrobblerQueue::Load().size(), 2u);
}

TEST_F(AppObjectTest, ClearMediaLibraryReportsItsProgressToTheHostWindow)
{
    app_test::AppTestHost host(folders.DataFolder());
    ASSERT_EQ(host.CreateResult(), S_OK);
    host.Run([&] {
        // The store is fetched on the UI thread, after the host has created the object.
        MediaStore* store = GetMediaStore(kScriptingStoreIndex);
        ASSERT_NE(store, nullptr);
        // Gives the clearing something to remove; an empty library would pass the check below
        // anyway.
        ASSERT_TRUE(test_support::AddScanFolder(*store, L"/music", 1));

        ASSERT_EQ(host.App()->ClearMediaLibrary(), S_OK);
        std::vector<MediaScanRecord> scanFolders;
        DWORD counter = 0;
        // Reads the folders in use and those not in use, so a folder merely marked as unused would
        // be noticed.
        for (BOOL inUse : {TRUE, FALSE}) {
            ASSERT_EQ(store->ReadScanFolders(inUse, &scanFolders, &counter), S_OK);
            EXPECT_TRUE(scanFolders.empty());
        }
    });
    // The host records only messages from WM_APP up, so ordinary window messages do not disturb
    // the check. The last one must carry 10000; the values before it are left open.
    const std::vector<app_test::HostMessage> messages = host.HostMessages();
    ASSERT_FALSE(messages.empty());
    for (const app_test::HostMessage& message : messages)
        EXPECT_EQ(message.message, WM_LIBRARY_CLEAR_PROGRESS);
    EXPECT_EQ(messages.back().wParam, 10000u);
}

TEST_F(AppObjectTest, GetLogGivesTheMessagesWithoutTheirPrefixes)
{
    // The process id keeps test processes running side by side from sharing a log or its setting.
    const std::wstring program = L"LumaroAppLogTest" + std::to_wstring(::getpid());
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
    StartTracing(program);
    ComPtr<ILumaro> app;
    ASSERT_EQ(Create(app), S_OK);
    GetTraceLog().Info(L"first line");
    GetTraceLog().InfoInt(L"second line", 2);
    GetTraceLog().Error(E_FAIL, L"third line");
    const std::wstring log = Text(&ILumaro::GetLog, app.Get());
    // Each line keeps the space that followed its prefix. InfoInt adds its number after a comma,
    // and Error adds the code, E_FAIL being 0x80004005.
    const std::wstring expected = L" first line\r\n second line, 2\r\n third line, 0x80004005\r\n";
    // The object may have logged lines of its own, so only the tail is compared. This check keeps
    // the subtraction below from wrapping around.
    ASSERT_GE(log.size(), expected.size()) << log;
    EXPECT_EQ(log.substr(log.size() - expected.size()), expected);
}

} // namespace
