#include "AppTestHost.h"

#include "common/LumaroUIExtTypeLibrary.h"
#include "platform/script/ScriptTestHelpers.h"
#include "platform/text/Utf.h"
#include "platform/window/WindowTestHelpers.h"
#include "upnp/manager/ManagerTestHelpers.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace app_test {

namespace {

// The test thread's calls reach the UI thread as this message, wParam the call.
constexpr UINT kRunCall = WM_APP + 0x3000;
}

void RecordingProgressSink::Record(std::string call)
{
    std::lock_guard hold(lock_);
    calls_.push_back(std::move(call));
}

HRESULT RecordingProgressSink::BeginWait()
{
    Record("BeginWait");
    return S_OK;
}

HRESULT RecordingProgressSink::EndWait(HRESULT status)
{
    char text[32];
    // The longest text is 18 characters and the terminator, so 32 bytes are enough. E_FAIL is
    // recorded as "EndWait 0x80004005", which is the form a test must pass to Count.
    std::snprintf(text, sizeof(text), "EndWait 0x%08X", static_cast<unsigned>(status));
    Record(text);
    return S_OK;
}

HRESULT RecordingProgressSink::BeginQuery()
{
    Record("BeginQuery");
    return S_OK;
}

HRESULT RecordingProgressSink::EndQuery(IUnknown* context)
{
    // Only the presence of a context is kept, not the pointer, so no reference is held on it.
    Record(context ? "EndQuery context" : "EndQuery");
    return S_OK;
}

HRESULT RecordingProgressSink::QueryCancel(BOOL* cancelled)
{
    // Counted before the pointer check, so a question with a null pointer counts too. These
    // questions go into the counter instead of the call list, and Clear does not reset it.
    ++cancelQuestions;
    if (!cancelled)
        return E_POINTER;
    *cancelled = cancel ? TRUE : FALSE;
    return S_OK;
}

HRESULT RecordingProgressSink::QueryUpdate()
{
    Record("QueryUpdate");
    return S_OK;
}

std::vector<std::string> RecordingProgressSink::Calls() const
{
    std::lock_guard hold(lock_);
    return calls_;
}

int RecordingProgressSink::Count(const std::string& call) const
{
    std::lock_guard hold(lock_);
    // The whole text must match, so counting "EndQuery" leaves out the "EndQuery context" entries.
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

void RecordingProgressSink::Clear()
{
    std::lock_guard hold(lock_);
    calls_.clear();
}

FakeFrameHost::FakeFrameHost() : sink(MakeComObject<RecordingProgressSink>())
{}

HRESULT FakeFrameHost::GetQueryProgressSink(IQueryProgressSink** progressSink)
{
    if (!progressSink)
        return E_POINTER;
    *progressSink = nullptr;
    // With giveSink off the caller gets S_OK and a null sink, so success alone does not mean there
    // is one.
    if (giveSink) {
        *progressSink = sink.Get();
        // Get lends the pointer without a reference, so the one the caller will release has to be
        // added here.
        sink->AddRef();
    }
    return S_OK;
}

HRESULT RecordingPlayer::GetCdDrivePath(BSTR* path)
{
    if (!path)
        return E_POINTER;
    *path = nullptr;
    // Success with a null path: this player reports no CD drive.
    return S_OK;
}

HRESULT RecordingPlayer::DetectDisc(BSTR drivePath, LONG* kind, BSTR playingCdDrive, BSTR* label, BSTR* identity,
                                    DiscDataBlock* data)
{
    // Runs the test's function on whichever thread asks, without holding lock_. With no function
    // set, the outputs stay untouched and E_NOTIMPL is returned.
    return detectDisc ? detectDisc(drivePath, kind, playingCdDrive, label, identity, data) : E_NOTIMPL;
}

HRESULT RecordingPlayer::AddListener(IDriveChangeListener* listener)
{
    std::lock_guard hold(lock_);
    // Duplicates are kept: a listener added twice has two entries and needs two removals.
    listeners_.emplace_back(listener);
    return S_OK;
}

HRESULT RecordingPlayer::RemoveListener(IDriveChangeListener* listener)
{
    std::lock_guard hold(lock_);
    auto found = std::find_if(listeners_.begin(), listeners_.end(),
                              [listener](const auto& kept) { return kept.Get() == listener; });
    // Erases the first match only. A listener that was not added is ignored and still gets S_OK.
    if (found != listeners_.end())
        listeners_.erase(found);
    return S_OK;
}

HRESULT RecordingPlayer::FillMetadata(IUnknown* item)
{
    std::lock_guard hold(lock_);
    metadataRequests_.emplace_back(item);
    return S_OK;
}

HRESULT RecordingPlayer::FireEvent(BSTR name)
{
    std::lock_guard hold(lock_);
    // The text is copied, since the BSTR belongs to the caller and may be freed after the call.
    events_.emplace_back(BstrView(name));
    return S_OK;
}

std::vector<std::wstring> RecordingPlayer::Events() const
{
    std::lock_guard hold(lock_);
    return events_;
}

std::vector<ComPtr<IUnknown>> RecordingPlayer::MetadataRequests() const
{
    std::lock_guard hold(lock_);
    return metadataRequests_;
}

std::vector<ComPtr<IDriveChangeListener>> RecordingPlayer::Listeners() const
{
    std::lock_guard hold(lock_);
    return listeners_;
}

AppTestHost::AppTestHost(const std::string& dataFolder, const AppObject::Seams& seams, const PlayerFactory& makePlayer)
        : frame(MakeComObject<FakeFrameHost>()),
          player(MakeComObject<RecordingPlayer>())
{
    uiThread_ = std::make_unique<LoopThread>(
        [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            // Checked before the recording below, so the host's own calls do not show up among the
            // recorded messages. The sender is blocked in Run, which keeps the function behind
            // wParam alive.
            if (message == kRunCall) {
                (*reinterpret_cast<const std::function<void()>*>(wParam))();
                return 0;
            }
            // Messages from WM_APP upwards are noted, yet still return nullopt like those the host
            // takes no interest in.
            if (message >= WM_APP)
                RecordHostMessage({message, wParam, lParam});
            return std::nullopt;
        });
    // The object is created on the UI thread, and because Run blocks, createResult_ and app_ are
    // settled when the constructor returns.
    Run([&] {
        // An empty factory selects the recording player. A given one is called on the UI thread.
        IPlayerServices* services = makePlayer ? makePlayer() : player.Get();
        createResult_ = AppObject::Create(L"/opt/lumaro/", Utf8ToWide(dataFolder), frame.Get(), services, HostWindow(),
                                          app_.GetAddressOf(), seams);
    });
}

AppTestHost::~AppTestHost()
{
    // Script and object are released on the thread that made them. The script goes first, because
    // its site holds a reference to the object. This must come before Quit, as Run needs the
    // window's thread to be answering messages.
    Run([this] {
        script_.reset();
        app_.Reset();
    });
    uiThread_->Quit();
}

AppObject* AppTestHost::Object() const
{
    // Null when creation failed, so check CreateResult first.
    return static_cast<AppObject*>(app_.Get());
}

void AppTestHost::Run(const std::function<void()>& call)
{
    // SendMessageW returns only after the handler has run, which is why the address of the
    // caller's function can be passed. Called on the UI thread itself, it enters the window
    // procedure directly.
    SendMessageW(uiThread_->Window(), kRunCall, reinterpret_cast<WPARAM>(&call), 0);
}

// A sent message can be handled inside a nested wait on the UI thread. This retries until a turn
// lands in the outer loop, and after 60 seconds makes the call wherever it lands.
void AppTestHost::RunOutsideWaits(const std::function<void()>& call)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        bool ran = false;
        Run([&] {
            // The check and the call share one turn on the UI thread, so no wait can begin between
            // them.
            if (InOuterMessageLoop() || std::chrono::steady_clock::now() >= end) {
                call();
                ran = true;
            }
        });
        if (ran)
            return;
        // The pause is spent on the calling thread, leaving the UI thread free to finish its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool AppTestHost::RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    // Short turns: a turn may land inside a wait of the program on the UI thread (a
    // synchronous library call's loop), which can only end once the turn has returned.
    constexpr std::chrono::milliseconds kTurn(100);
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto turnStart = std::chrono::steady_clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - turnStart);
        bool held = false;
        // The condition is asked on the UI thread. A limit of 250 ms gives turns of about 100, 100
        // and 50 ms, and the clamp keeps a remainder below zero from being passed on.
        Run([&] { held = manager_test::PumpUntil(condition, std::clamp(left, std::chrono::milliseconds(0), kTurn)); });
        if (held)
            return true;
        // The limit passed, or the turn ended early on a quit, which belongs to the UI
        // thread's own loop (a RunUntil made on the UI thread itself).
        if (left <= kTurn || std::chrono::steady_clock::now() - turnStart < kTurn)
            return false;
    }
}

HRESULT AppTestHost::LoadScript(const std::wstring& code)
{
    HRESULT hr = E_FAIL;
    Run([&] {
        // The engine is set up once, and later scripts are parsed into the same one. script_ is
        // assigned only after the setup has succeeded, so a failed attempt leaves nothing behind
        // and the next call starts afresh.
        if (!script_) {
            if (!app_) {
                hr = E_UNEXPECTED;
                return;
            }
            auto script = std::make_unique<ScriptFixture>();
            // Comes before AddTypeLib, which looks the library up by its registered id.
            RegisterLumaroUIExtTypeLibrary();
            hr = script->engine->AddTypeLib(LIBID_LumaroUIExt, 1, 0, 0);
            if (FAILED(hr))
                return;
            // The site must know the object before the name is added, since the engine asks the
            // site for the item by that name.
            script->site->items[L"lumaro"] = ComPtr<IUnknown>(app_.Get());
            hr = script->engine->AddNamedItem(L"lumaro", SCRIPTITEM_ISVISIBLE);
            if (FAILED(hr))
                return;
            script_ = std::move(script);
        }
        hr = script_->Parse(code);
        if (SUCCEEDED(hr))
            hr = script_->Start();
    });
    return hr;
}

Variant AppTestHost::CallScript(const std::wstring& function, std::vector<Variant> arguments, HRESULT* result)
{
    Variant value;
    // Stays the result when no script has been loaded, and the returned value is then empty.
    HRESULT hr = E_UNEXPECTED;
    Run([&] {
        if (script_)
            hr = script_->CallGlobal(function, std::move(arguments), &value);
    });
    if (result)
        *result = hr;
    return value;
}

std::vector<std::wstring> AppTestHost::ScriptErrors()
{
    std::vector<std::wstring> errors;
    Run([&] {
        if (script_) {
            // The site's list is read on the UI thread, where the scripts run, and only the
            // descriptions are copied out.
            for (const RecordedScriptError& error : script_->site->errors)
                errors.push_back(error.description);
        }
    });
    return errors;
}

HWND AppTestHost::HostWindow() const
{
    return uiThread_->Window();
}

DWORD AppTestHost::UiThreadId() const
{
    return uiThread_->ThreadId();
}

void AppTestHost::RecordHostMessage(const HostMessage& message)
{
    std::lock_guard hold(hostLock_);
    // The parameters are kept as raw values. A pointer in one of them may no longer be valid when
    // a test reads the list.
    hostMessages_.push_back(message);
}

std::vector<HostMessage> AppTestHost::HostMessages() const
{
    std::lock_guard hold(hostLock_);
    return hostMessages_;
}

}
