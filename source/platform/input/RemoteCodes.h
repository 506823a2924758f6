#pragma once
// How the infrared receivers hand their codes to the user-interface thread: a posted
// WM_REMOTE_CODE whose wParam is the code as a BSTR that the handler frees and whose
// lParam is the repeat flag. A code equal to the last accepted one within the repeat
// interval (on the current clock, platform/kernel/Clock.h) is a repeat; any other code
// is accepted with the time it came. Receiver threads post; the window only reads.
#include "platform/com/Bstr.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/window/WindowTypes.h"

#include <atomic>
#include <optional>
#include <string>

constexpr UINT WM_REMOTE_CODE = WM_APP + 8;

// The repeat rule of held buttons: a code equal to the last accepted one within the
// interval is a repeat; any other code is accepted with its time. Thread-safe.
class RemoteRepeatFilter {
public:
    void SetInterval(DWORD interval);
    // True for a repeat; otherwise the code becomes the last accepted one.
    bool IsRepeat(const std::wstring& code);

private:
    CriticalSection lock_;
    DWORD interval_ = 100;
    std::optional<std::wstring> lastCode_;
    ULONGLONG acceptedAt_ = 0;
};

class RemoteCodePoster {
public:
    // Codes go to `target`; held buttons repeat no sooner than `interval` ms.
    void SetTarget(HWND target, DWORD interval);
    // Posts the code as new or as a repeat. Several receiver threads may call it.
    void Post(const std::wstring& code);

private:
    std::atomic<HWND> target_{nullptr};
    RemoteRepeatFilter filter_;
};

// Posts one code; the string is freed here when the window is gone. FALSE then.
BOOL PostRemoteCode(HWND target, const std::wstring& code, bool repeat);
// Takes the codes still queued for the window (of the calling thread) and frees them.
void DiscardQueuedRemoteCodes(HWND window);
