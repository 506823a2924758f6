/*
 * Tells new button presses from repeats of a held one and posts each code to a window as a BSTR,
 * which belongs to whoever takes the message.
 */
#include "platform/input/RemoteCodes.h"

#include "platform/kernel/Clock.h"
#include "platform/window/Messages.h"

void RemoteRepeatFilter::SetInterval(DWORD interval)
{
    const CriticalSectionLock hold(lock_);
    interval_ = interval;
}

bool RemoteRepeatFilter::IsRepeat(const std::wstring& code)
{
    const CriticalSectionLock hold(lock_);
    const ULONGLONG now = CurrentClock().Now();
    // A repeat leaves acceptedAt_ alone, so a held button is accepted anew once per interval: with
    // 100 ms and a press accepted at 1000, 1060 is a repeat and 1100 is new.
    if (lastCode_ == code && now - acceptedAt_ < interval_)
        return true;
    lastCode_ = code;
    acceptedAt_ = now;
    return false;
}

void RemoteCodePoster::SetTarget(HWND target, DWORD interval)
{
    filter_.SetInterval(interval);
    target_ = target;
}

void RemoteCodePoster::Post(const std::wstring& code)
{
    const bool repeat = filter_.IsRepeat(code);
    PostRemoteCode(target_.load(), code, repeat);
}

BOOL PostRemoteCode(HWND target, const std::wstring& code, bool repeat)
{
    if (target == nullptr)
        return FALSE;
    const BSTR text = SysAllocStringLen(code.data(), static_cast<UINT>(code.size()));
    if (text == nullptr)
        return FALSE;
    if (PostMessageW(target, WM_REMOTE_CODE, reinterpret_cast<WPARAM>(text), repeat ? 1 : 0))
        return TRUE;
    // A failed post leaves the string with this function, so it is freed here.
    SysFreeString(text);
    return FALSE;
}

void DiscardQueuedRemoteCodes(HWND window)
{
    MSG message;
    while (PeekMessageW(&message, window, WM_REMOTE_CODE, WM_REMOTE_CODE, PM_REMOVE))
        SysFreeString(reinterpret_cast<BSTR>(message.wParam));
}
