/*
 * Passes the presenter's calls on to the frame's render client and keeps the presenter pointer for
 * others to fetch. The lock guards only that pointer; the client pointer is read without it, so
 * the client has to be in place before the calls begin. Without a client the calls still succeed
 * and do nothing, apart from GetClient, which just copies the pointer out.
 */
#include "Lumaro/display/VideoSource.h"

#include "platform/dshow/core/Codes.h"

HRESULT VideoSource::SetDevice(IDirect3DDevice9* device)
{
    // The device is only checked for null and is not kept here.
    return device ? S_OK : E_POINTER;
}

HRESULT VideoSource::OnDeviceCreated(IDirect3DDevice9* device)
{
    if (!device)
        return E_POINTER;
    return client_ ? client_->OnDeviceCreated(device) : S_OK;
}

HRESULT VideoSource::OnDeviceLost()
{
    return client_ ? client_->OnDeviceLost() : S_OK;
}

HRESULT VideoSource::InterfaceChanged(IDirect3DDevice9* device)
{
    if (!device)
        return E_POINTER;
    // S_FALSE still passes SUCCEEDED, so only a caller that compares the value learns that no
    // client was asked.
    return client_ ? client_->InterfaceChanged(device) : S_FALSE;
}

HRESULT VideoSource::RenderInterface(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height)
{
    if (!device)
        return E_POINTER;
    return client_ ? client_->RenderInterface(device, x, y, width, height) : S_OK;
}

HRESULT VideoSource::GetClient(IRenderClient** client)
{
    if (!client)
        return E_POINTER;
    return client_.CopyTo(client);
}

HRESULT VideoSource::SetPresenter(ID3DPresenter* presenter)
{
    CriticalSectionLock hold(lock_);
    presenter_ = presenter;
    return S_OK;
}

HRESULT VideoSource::GetPresenter(ID3DPresenter** presenter)
{
    if (!presenter)
        return E_POINTER;
    // Test and copy share one lock, so SetPresenter cannot swap the pointer between them.
    CriticalSectionLock hold(lock_);
    *presenter = nullptr;
    if (!presenter_)
        return VFW_E_NOT_FOUND;
    return presenter_.CopyTo(presenter);
}

HRESULT VideoSource::GetDeviceOptions(LONG* windowed, LONG* maximized)
{
    // Without a client the outputs stay untouched, so callers must preset them.
    return client_ ? client_->GetDeviceOptions(windowed, maximized) : S_OK;
}

HRESULT VideoSource::RenderWaitCursor(IDirect3DDevice9* device, LONG size, LONG* active, LONG* width, LONG* height,
                                      float* progress, float* easedProgress)
{
    return client_ ? client_->RenderWaitCursor(device, size, active, width, height, progress, easedProgress) : S_FALSE;
}

HRESULT VideoSource::GetPixelAspect(float* aspect)
{
    return client_ ? client_->GetPixelAspect(aspect) : S_OK;
}

HRESULT VideoSource::GetClientSize(LONG* width, LONG* height)
{
    return client_ ? client_->GetClientSize(width, height) : S_OK;
}
