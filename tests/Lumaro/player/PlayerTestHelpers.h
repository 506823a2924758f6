#pragma once
// What the player suites share: a frame that records the events it is asked to fire and
// hands out a library object, and players made on it and destroyed at the end.
#include "Lumaro/player/PlayerObject.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/Lumaro.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player_test {

class EventFrame final : public IFullScreenFrame {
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
    void Release() override {}
    HRESULT InitXcardOutput() override { return E_NOTIMPL; }
    HRESULT Create(const FrameCreateParams&) override { return E_NOTIMPL; }
    HRESULT StartStartupThread() override { return E_NOTIMPL; }
    HRESULT StopStartupThread() override { return E_NOTIMPL; }
    HRESULT InitMainEngine() override { return E_NOTIMPL; }
    HRESULT Destroy() override { return E_NOTIMPL; }
    BOOL HasDisplayFailed() override { return {}; }
    HRESULT AddVideoFilter(IBaseFilter*, DWORD*) override { return E_NOTIMPL; }
    HRESULT RemoveVideoFilter(DWORD) override { return E_NOTIMPL; }
    HRESULT SetStreamVideoSize(DWORD, LONG, LONG, float) override { return E_NOTIMPL; }
    HRESULT GetStreamAspect(DWORD, float*) override { return E_NOTIMPL; }
    HRESULT SetStreamOutput(DWORD, float, float, float, float, float) override { return E_NOTIMPL; }
    HRESULT GetStreamVideoSize(DWORD, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT GetScaledAspectRatio(float*) override { return E_NOTIMPL; }
    HRESULT GetVideoOverscanFractions(float*, float*, float*, float*) override { return E_NOTIMPL; }
    HRESULT AttachOverlayMixer(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT DetachOverlayMixer() override { return E_NOTIMPL; }
    HRESULT GetXcardFrame(DWORD**, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT PresentFrame(LONG, BOOL) override { return E_NOTIMPL; }
    HRESULT OnCommand(LONG, BOOL*) override { return E_NOTIMPL; }
    BOOL OnChar(UINT) override { return {}; }
    HRESULT OnActivate(BOOL, BOOL) override { return E_NOTIMPL; }
    HRESULT SetMinimized(BOOL) override { return E_NOTIMPL; }
    HRESULT ShowWindowCommand(BOOL) override { return E_NOTIMPL; }
    HRESULT SetFullScreen(BOOL) override { return E_NOTIMPL; }
    DWORD IsFullScreen() override { return {}; }
    HRESULT SetAspectRatio(float) override { return E_NOTIMPL; }
    HRESULT SetAntiflickerOverride(DWORD) override { return E_NOTIMPL; }
    HRESULT GetOsd(ILumaroOSD**) override { return E_NOTIMPL; }
    HRESULT OnMouseWheel(LONG) override { return E_NOTIMPL; }
    HRESULT GetResizeGripThreshold(LONG*) override { return E_NOTIMPL; }
    HRESULT GetTransporterPlacement(LONG*, LONG*, DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT BeginBusy(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT EndBusy(LONG) override { return E_NOTIMPL; }
    HRESULT Activate() override { return E_NOTIMPL; }
    HRESULT MarkExiting() override { return E_NOTIMPL; }
    HRESULT XcardQuery(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT CaptureStreamFrame(DWORD, DWORD*, BYTE**) override { return E_NOTIMPL; }
    HRESULT LockParentalControl() override { return E_NOTIMPL; }
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_NOTIMPL; }
    HRESULT InvalidateLayers() override { return E_NOTIMPL; }
    HRESULT EnableRendering() override { return E_NOTIMPL; }
    HRESULT CapturePicture(void*, LONG, LONG) override { return E_NOTIMPL; }
    float GetAspectRatio() override { return {}; }
    HRESULT ApplyScreenAspect() override { return E_NOTIMPL; }
    HRESULT AddDemoMessage(LONG) override { return E_NOTIMPL; }
    BOOL IsBusy() override { return {}; }
    HRESULT GetServer(IClassFactory**) override { return E_NOTIMPL; }
    HRESULT UpdateTopmost() override { return E_NOTIMPL; }
    LRESULT SendToWindow(UINT, WPARAM, LPARAM) override { return {}; }
    HRESULT SuspendResume(BOOL) override { return E_NOTIMPL; }
    HRESULT OnPowerResume() override { return E_NOTIMPL; }

    std::vector<std::wstring> events;
    ILumaro* app = nullptr;
    // The window the player posts to (WM_APP+12 and the graphs'); none unless set.
    HWND frameWindow = nullptr;
    // Called with each event after it was recorded, when set.
    std::function<void(const std::wstring&)> onEvent;
};

struct PlayerDeleter {
    void operator()(PlayerObject* player) const { Player::Destroy(player); }
};
using PlayerHandle = std::unique_ptr<PlayerObject, PlayerDeleter>;

// A player on the frame, started with the display method (data folder "/data/").
PlayerHandle StartedPlayer(EventFrame& frame, OSDScreenMode method);

}
