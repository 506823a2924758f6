#pragma once
// The application object as the frame runs it, for the library objects' tests: a UI
// thread running the window layer's message loop, a fake frame whose progress sink
// records what requests tell it (and can be told to cancel), a player that records the
// events and metadata requests it gets, and a host window that records what is sent to
// it. The object is created on the UI thread; calls, pumps and scripts run there too.
// Scripts see the object as the named item "lumaro", with the type library's constants.
//
//   folder_test::IsolatedFolders folders;
//   app_test::AppTestHost host(folders.DataFolder());
//   ASSERT_EQ(host.CreateResult(), S_OK);
//   host.Run([&] { host.App()->RescanNetwork(); });
//   ASSERT_EQ(host.LoadScript(L"function f() { return lumaro.Version; }"), S_OK);
//   Variant version = host.CallScript(L"f");
//
// Every test that creates the object runs in a network namespace of its own (the
// manager's control point searches on every address).
#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/HostInterfaces.h"
#include "platform/com/Variant.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class LoopThread;
struct ScriptFixture;

namespace app_test {

// Records every call but QueryCancel, by name: "BeginWait", "EndWait 0x80004004",
// "BeginQuery", "EndQuery", "EndQuery context" (with a context), "QueryUpdate".
class RecordingProgressSink final : public ComObject<IQueryProgressSink> {
public:
    HRESULT BeginWait() override;
    HRESULT EndWait(HRESULT status) override;
    HRESULT BeginQuery() override;
    HRESULT EndQuery(IUnknown* context) override;
    HRESULT QueryCancel(BOOL* cancelled) override;
    HRESULT QueryUpdate() override;

    std::vector<std::string> Calls() const;
    int Count(const std::string& call) const;
    void Clear();

    // What QueryCancel answers; how often it was asked.
    std::atomic<bool> cancel{false};
    std::atomic<int> cancelQuestions{0};

private:
    void Record(std::string call);

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

// The frame: hands out its recording sink (or none, when giveSink is false).
class FakeFrameHost final : public ComObject<IFrameHost> {
public:
    FakeFrameHost();
    HRESULT GetQueryProgressSink(IQueryProgressSink** sink) override;

    ComPtr<RecordingProgressSink> sink;
    std::atomic<bool> giveSink{true};
};

// The player: records the events fired, the items given to FillMetadata and the drive
// listeners; DetectDisc and MakeDiscItem answer through `detectDisc` and `makeDiscItem`
// (E_NOTIMPL without them), the other drive operations E_NOTIMPL.
class RecordingPlayer final : public ComObject<IPlayerServices> {
public:
    using DetectDiscCall = std::function<HRESULT(BSTR drivePath, LONG* kind, BSTR playingCdDrive, BSTR* label,
                                                 BSTR* identity, DiscDataBlock* data)>;

    HRESULT GetDriveItem(BSTR, LONG*, ISearchResultItem**) override { return E_NOTIMPL; }
    HRESULT GetCdDrivePath(BSTR* path) override;
    HRESULT DetectDisc(BSTR drivePath, LONG* kind, BSTR playingCdDrive, BSTR* label, BSTR* identity,
                       DiscDataBlock* data) override;
    using MakeDiscItemCall = std::function<HRESULT(BSTR drivePath, LONG kind, BSTR identity, const DiscDataBlock* data,
                                                   BSTR label, ISearchResultItem** item)>;

    HRESULT MakeDiscItem(BSTR drivePath, LONG kind, BSTR identity, const DiscDataBlock* data, BSTR label,
                         ISearchResultItem** item) override
    {
        return makeDiscItem ? makeDiscItem(drivePath, kind, identity, data, label, item) : E_NOTIMPL;
    }
    HRESULT AddListener(IDriveChangeListener* listener) override;
    HRESULT RemoveListener(IDriveChangeListener* listener) override;
    HRESULT FillMetadata(IUnknown* item) override;
    HRESULT FireEvent(BSTR name) override;

    std::vector<std::wstring> Events() const;
    std::vector<ComPtr<IUnknown>> MetadataRequests() const;
    std::vector<ComPtr<IDriveChangeListener>> Listeners() const;

    DetectDiscCall detectDisc;
    MakeDiscItemCall makeDiscItem;

private:
    mutable std::mutex lock_;
    std::vector<std::wstring> events_;
    std::vector<ComPtr<IUnknown>> metadataRequests_;
    std::vector<ComPtr<IDriveChangeListener>> listeners_;
};

// A message the host window got: WM_APP and above only.
struct HostMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class AppTestHost {
public:
    // Makes the player services the object is given, on the UI thread before the object
    // is created; without it the object gets the recording player.
    using PlayerFactory = std::function<IPlayerServices*()>;

    // Starts the UI thread and creates the object there on the data folder (ending in
    // "/"), with "/opt/lumaro/" as the program folder.
    explicit AppTestHost(const std::string& dataFolder, const AppObject::Seams& seams = AppObject::Seams{},
                         const PlayerFactory& makePlayer = {});
    // Releases the script and the object on the UI thread, then ends the thread.
    ~AppTestHost();
    AppTestHost(const AppTestHost&) = delete;
    AppTestHost& operator=(const AppTestHost&) = delete;

    HRESULT CreateResult() const { return createResult_; }
    // Null when Create failed. Call the object on the UI thread only (Run).
    ILumaro* App() const { return app_.Get(); }
    AppObject* Object() const;

    // Runs the call on the UI thread and returns when it has run. The UI thread keeps
    // delivering messages while the test thread waits, and a call may pump.
    void Run(const std::function<void()>& call);
    // Runs the call on the UI thread once that thread is back in its own loop, outside any
    // wait of the program (a play start reading the library), as the program's own
    // teardown runs after its loop: for tearing down what such a wait still uses.
    void RunOutsideWaits(const std::function<void()>& call);
    // On the UI thread, in turns of a tenth of a second between which the thread goes back
    // to the loop it was in: delivers its messages until the condition holds; false when
    // the limit passes first.
    bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Parses and starts script code on the UI thread's engine (made on first use).
    HRESULT LoadScript(const std::wstring& code);
    // Calls a global script function on the UI thread. A failed call gives VT_EMPTY and
    // its result in *result (when given); script errors are in ScriptErrors().
    Variant CallScript(const std::wstring& function, std::vector<Variant> arguments = {}, HRESULT* result = nullptr);
    std::vector<std::wstring> ScriptErrors();

    // The host window (the frame's window) and what was sent or posted to it.
    HWND HostWindow() const;
    std::vector<HostMessage> HostMessages() const;
    DWORD UiThreadId() const;

    ComPtr<FakeFrameHost> frame;
    ComPtr<RecordingPlayer> player;

private:
    void RecordHostMessage(const HostMessage& message);

    mutable std::mutex hostLock_;
    std::vector<HostMessage> hostMessages_;
    std::unique_ptr<LoopThread> uiThread_;
    HRESULT createResult_ = E_FAIL;
    ComPtr<ILumaro> app_;
    std::unique_ptr<ScriptFixture> script_;
};

}
