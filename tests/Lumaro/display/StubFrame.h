/*
 * Gives frame doubles a neutral answer for each operation, so that a double overrides just the
 * ones its test exercises. Methods returning HRESULT fail with E_NOTIMPL, and those returning a
 * plain value give zero. No state is kept, so calls may come in any order and one call never
 * affects another, for example BeginBusy leaves IsBusy false.
 */
#pragma once
// A frame that answers every call as not built (E_NOTIMPL, zero, false): the base of the
// frame doubles that need only a few of its operations.
#include "idl/FullScreenFrameInterface.h"

namespace frame_test {

// The parameters are unnamed and never touched, so output pointers keep whatever the caller had in
// them; code under test must check the result before using them. The override keyword makes a
// changed signature in the interface a compile error here instead of a silently separate method.
class StubFrame : public IFullScreenFrame {
public:
    // Lets a double be deleted through a StubFrame pointer with its own members destroyed.
    virtual ~StubFrame() = default;

    // Does nothing, so the double lives until its owner destroys it, and a test may keep it on the
    // stack.
    void Release() override {}
    HRESULT InitXcardOutput() override { return E_NOTIMPL; }
    HRESULT Create(const FrameCreateParams&) override { return E_NOTIMPL; }
    HRESULT StartStartupThread() override { return E_NOTIMPL; }
    HRESULT StopStartupThread() override { return E_NOTIMPL; }
    HRESULT InitMainEngine() override { return E_NOTIMPL; }
    HRESULT Destroy() override { return E_NOTIMPL; }
    // The empty braces give the return type's zero, here FALSE: no display failure is reported.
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
    HRESULT GetWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT GetOsd(ILumaroOSD**) override { return E_NOTIMPL; }
    HRESULT OnMouseWheel(LONG) override { return E_NOTIMPL; }
    HRESULT GetResizeGripThreshold(LONG*) override { return E_NOTIMPL; }
    HRESULT GetTransporterPlacement(LONG*, LONG*, DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT BeginBusy(LoadingAbort*, LONG) override { return E_NOTIMPL; }
    HRESULT EndBusy(LONG) override { return E_NOTIMPL; }
    HRESULT FireEvent(const wchar_t*) override { return E_NOTIMPL; }
    HRESULT Activate() override { return E_NOTIMPL; }
    HRESULT MarkExiting() override { return E_NOTIMPL; }
    HRESULT XcardQuery(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT CaptureStreamFrame(DWORD, DWORD*, BYTE**) override { return E_NOTIMPL; }
    HRESULT GetDvdParentalLevel(LONG*) override { return E_NOTIMPL; }
    HRESULT LockParentalControl() override { return E_NOTIMPL; }
    // Fails without supplying a device, so a double whose test draws through the frame has to
    // override this.
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_NOTIMPL; }
    HRESULT InvalidateLayers() override { return E_NOTIMPL; }
    HRESULT EnableRendering() override { return E_NOTIMPL; }
    HRESULT CapturePicture(void*, LONG, LONG) override { return E_NOTIMPL; }
    // Answers 0.0f, which is no usable ratio; override it where the code under test divides by the
    // aspect.
    float GetAspectRatio() override { return {}; }
    HRESULT ApplyScreenAspect() override { return E_NOTIMPL; }
    HRESULT AddDemoMessage(LONG) override { return E_NOTIMPL; }
    HRESULT GetAppObject(ILumaro**) override { return E_NOTIMPL; }
    BOOL IsBusy() override { return {}; }
    HRESULT GetServer(IClassFactory**) override { return E_NOTIMPL; }
    HRESULT UpdateTopmost() override { return E_NOTIMPL; }
    // Returns 0 without passing the message to a window.
    LRESULT SendToWindow(UINT, WPARAM, LPARAM) override { return {}; }
    HRESULT SuspendResume(BOOL) override { return E_NOTIMPL; }
    HRESULT OnPowerResume() override { return E_NOTIMPL; }
};

} // namespace frame_test
