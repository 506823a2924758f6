#pragma once
// What the player suites share: a frame that records the events it is asked to fire and
// hands out a library object, and players made on it and destroyed at the end.
#include "Lumaro/display/StubFrame.h"
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/player/engine/CommandFrame.h"
#include "idl/ListDataSource.h"
#include "idl/Lumaro.h"
#include "platform/com/ComObject.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace player_test {

class EventFrame final : public frame_test::StubFrame {
public:
    HRESULT FireEvent(const wchar_t* name) override
    {
        events.emplace_back(name != nullptr ? name : L"");
        if (onEvent)
            onEvent(events.back());
        return S_OK;
    }
    HRESULT GetWindow(HWND* window) override
    {
        *window = frameWindow;
        return S_OK;
    }
    HRESULT GetAppObject(ILumaro** object) override
    {
        *object = app;
        if (app != nullptr)
            app->AddRef();
        return app != nullptr ? S_OK : E_FAIL;
    }
    HRESULT GetDvdParentalLevel(LONG* level) override
    {
        *level = -1;
        return S_OK;
    }
    // A start's busy state goes where the test sends it, as the frame hands it to its
    // page engine.
    HRESULT BeginBusy(LoadingAbort* abort, LONG count) override
    {
        if (onBeginBusy)
            onBeginBusy(abort, count);
        return S_OK;
    }
    HRESULT EndBusy(LONG count) override
    {
        if (onEndBusy)
            onEndBusy(count);
        return S_OK;
    }

    std::vector<std::wstring> events;
    ILumaro* app = nullptr;
    // The window the player posts to (WM_APP+12 and the graphs'); none unless set.
    HWND frameWindow = nullptr;
    // Called with each event after it was recorded, when set.
    std::function<void(const std::wstring&)> onEvent;
    std::function<void(LoadingAbort*, LONG)> onBeginBusy;
    std::function<void(LONG)> onEndBusy;
};

// A list as a list control offers it to the player: its items through IListDataSink.
class ItemSinkList final : public ComObject<IDispatch, IListDataSink> {
public:
    explicit ItemSinkList(std::vector<ComPtr<ISearchResultItem>> items) : items_(std::move(items)) {}
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    LONG GetCount() override { return static_cast<LONG>(items_.size()); }
    HRESULT GetItem(LONG index, ISearchResultItem** item) override
    {
        if (index < 0 || index >= GetCount() || !items_[index])
            return E_INVALIDARG;
        *item = items_[index].Get();
        (*item)->AddRef();
        return S_OK;
    }

private:
    std::vector<ComPtr<ISearchResultItem>> items_;
};

struct PlayerDeleter {
    void operator()(PlayerObject* player) const { Player::Destroy(player); }
};
using PlayerHandle = std::unique_ptr<PlayerObject, PlayerDeleter>;

// The commands the engine ran, as the engine's command seam reports them on its thread,
// with answers the test sets for some of them. Make it before the player starts and let
// it go after the player is gone (the seam is cleared with it).
class EngineCommandRecord {
public:
    struct Command {
        unsigned number = 0;
        LONG_PTR inPointer = 0;
        LONG_PTR inValue = 0;
    };

    EngineCommandRecord();
    ~EngineCommandRecord();
    EngineCommandRecord(const EngineCommandRecord&) = delete;
    EngineCommandRecord& operator=(const EngineCommandRecord&) = delete;

    // The commands run since the last Clear, in order, and their numbers.
    std::vector<Command> Commands() const;
    std::vector<unsigned> Numbers() const;
    // How many times the command ran with these arguments since the last Clear.
    int Count(unsigned number, LONG_PTR inPointer, LONG_PTR inValue) const;
    void Clear();
    // From now on the command's frame is handed to `answer` after the engine ran it.
    void Answer(unsigned number, std::function<void(CommandFrame&)> answer);
    // From now on ecGetElapsed answers these seconds.
    void AnswerElapsed(int seconds);

private:
    void Ran(unsigned number, CommandFrame& frame);

    mutable std::mutex lock_;
    std::vector<Command> commands_;
    std::map<unsigned, std::function<void(CommandFrame&)>> answers_;
};

// A player on the frame, started with the display method (data folder "/data/").
PlayerHandle StartedPlayer(EventFrame& frame, OSDScreenMode method);

}
