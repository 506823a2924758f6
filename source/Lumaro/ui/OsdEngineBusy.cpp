// The engine's busy state, its stop test and the user's stop, and the objects it hands out.
#include "Lumaro/ui/OsdEngine.h"
#include "idl/ControlInterfaces.h"
#include "platform/kernel/Thread.h"
#include "platform/window/Messages.h"

LoadingAbort* OsdEngine::BeginBusy(LoadingAbort* abort, bool count)
{
    busy_ = true;
    busyAbort_ = abort;
    // The load's abort is the cancellable wait: the user's stop ends the load, and the
    // page in front takes no input until it has ended.
    if (abort)
        SetCancellableWait([abort] { abort->Abort(); });
    if (!count)
        return nullptr;
    BeginWait();
    return abort;
}

void OsdEngine::EndBusy(bool count)
{
    if (count)
        EndWait();
    if (busyAbort_)
        SetCancellableWait({});
    busy_ = false;
    busyAbort_ = nullptr;
}

HRESULT OsdEngine::IsStopRequested(LONG* requested)
{
    if (!requested)
        return E_POINTER;
    CriticalSectionLock hold(engineLock_);
    *requested = WaitingInScript() && stopWaitRequest_ ? 1 : 0;
    return S_OK;
}

HRESULT OsdEngine::GetAppObject(ILumaro** application)
{
    if (!application)
        return E_POINTER;
    *application = ComPtr<ILumaro>(application_).Detach();
    return S_OK;
}

HRESULT OsdEngine::GetSettingsObject(ILumaroSettings** settings)
{
    if (!settings)
        return E_POINTER;
    *settings = ComPtr<ILumaroSettings>(settings_).Detach();
    return S_OK;
}

HRESULT OsdEngine::StopWait(VARIANT_BOOL* pfStopped)
{
    if (!pfStopped)
        return E_POINTER;
    *pfStopped = VARIANT_FALSE;
    if (cancelWait_) {
        // The callback may end the wait and drop itself.
        const std::function<void()> cancel = cancelWait_;
        cancel();
        *pfStopped = VARIANT_TRUE;
    }
    if (WaitingInScript()) {
        {
            CriticalSectionLock hold(engineLock_);
            stopWaitRequest_ = true;
        }
        PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
        *pfStopped = VARIANT_TRUE;
    }
    return S_OK;
}
