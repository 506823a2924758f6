/*
 * A test lists the stream handles it wants known in a ListedStreams and puts that object into a
 * PresenterStandIn's renderLoop. Code under test that starts from the presenter then fetches the
 * loop through GetRenderLoop and checks its handles with ValidateStream. Both answers are read
 * from the public members at the time of the call, so a test can change them between steps.
 */
#pragma once
// Stand-ins for the presenter and the render loop, for testing the mixer and the video
// source alone: only what those objects call answers, the rest is E_NOTIMPL.
#include "Lumaro/display/DisplayInterfaces.h"
#include "platform/com/ComObject.h"

#include <set>

class ListedStreams final : public ComObject<IRenderLoop> {
public:
    // Empty at first, so each handle is refused until a test inserts it. Erasing one makes the
    // next check fail, as if the stream had been removed.
    std::set<StreamHandle> listed;

    // S_OK for a listed handle, VFW_E_NOT_FOUND for any other, zero included unless a test lists
    // it.
    HRESULT ValidateStream(StreamHandle handle) override;
    HRESULT Initialize(LONG, HWND, HWND, ID3DPresenter*) override { return E_NOTIMPL; }
    HRESULT Terminate() override { return E_NOTIMPL; }
    // Like the other unanswered calls, this leaves its output argument untouched, so a caller must
    // look at the result before reading it.
    HRESULT AddVideoFilter(IBaseFilter*, StreamHandle*) override { return E_NOTIMPL; }
    HRESULT RemoveVideoFilter(StreamHandle) override { return E_NOTIMPL; }
    HRESULT SetStreamVideoSize(StreamHandle, LONG, LONG, float) override { return E_NOTIMPL; }
    HRESULT GetStreamAspect(StreamHandle, float*) override { return E_NOTIMPL; }
    HRESULT SetStreamOutput(StreamHandle, LONG, LONG, LONG, LONG, float) override { return E_NOTIMPL; }
    HRESULT GetStreamVideoSize(StreamHandle, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT GetStreamGraph(StreamHandle, IFilterGraph**) override { return E_NOTIMPL; }
    HRESULT GetPresenter(ID3DPresenter**) override { return E_NOTIMPL; }
    HRESULT GetMixer(IVideoMixer**) override { return E_NOTIMPL; }
    HRESULT GetStreamTexture(StreamHandle, IDirect3DTexture9**) override { return E_NOTIMPL; }
    HRESULT PeekStreamVideoSize(StreamHandle, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT ReleaseStreamTextures() override { return E_NOTIMPL; }
    HRESULT ChangeDevice(IDirect3DDevice9*, HMONITOR) override { return E_NOTIMPL; }
    HRESULT CaptureStreamFrame(StreamHandle, DWORD*, BYTE**) override { return E_NOTIMPL; }
};

class PresenterStandIn final : public ComObject<ID3DPresenter> {
public:
    // Holds a reference, so the loop lives at least as long as this presenter unless a test
    // replaces it.
    ComPtr<IRenderLoop> renderLoop;

    HRESULT GetRenderLoop(IRenderLoop** loop) override;
    HRESULT Initialize(HWND, HWND, LONG, IVideoMixer*, IVideoSource*) override { return E_NOTIMPL; }
    HRESULT Terminate() override { return E_NOTIMPL; }
    HRESULT RenderIfDue(BOOL) override { return E_NOTIMPL; }
    HRESULT Compose() override { return E_NOTIMPL; }
    HRESULT ClearInterface() override { return E_NOTIMPL; }
    HRESULT Repaint() override { return E_NOTIMPL; }
    HRESULT SetPlayerShowing(BOOL) override { return E_NOTIMPL; }
    HRESULT GetVideoSource(IVideoSource**) override { return E_NOTIMPL; }
    HRESULT SetFrameRate(LONG) override { return E_NOTIMPL; }
    HRESULT GetCurrentFrameRate(LONG*) override { return E_NOTIMPL; }
    HRESULT GetAverageFrameRate(LONG*) override { return E_NOTIMPL; }
    HRESULT GetUserValue(LONG*) override { return E_NOTIMPL; }
    // Does not store the loop: tests assign renderLoop directly.
    HRESULT SetRenderLoop(IRenderLoop*) override { return E_NOTIMPL; }
    HRESULT GetMixer(IVideoMixer**) override { return E_NOTIMPL; }
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_NOTIMPL; }
    HRESULT GetDeviceAndMonitor(IDirect3DDevice9**, HMONITOR*) override { return E_NOTIMPL; }
    HRESULT GetWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT ResetDevice(BOOL) override { return E_NOTIMPL; }
    HRESULT CheckDevice(LONG*, LONG*) override { return E_NOTIMPL; }
    // Takes no lock, so this presenter gives no mutual exclusion between threads.
    HRESULT Lock() override { return E_NOTIMPL; }
    HRESULT Unlock() override { return E_NOTIMPL; }
};
