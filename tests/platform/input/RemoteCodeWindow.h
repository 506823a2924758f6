#pragma once
// For the receiver tests: a window that keeps the remote codes it is sent, and a
// manual clock installed for one test.
#include "platform/input/RemoteCodes.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Time.h"
#include "platform/window/Messages.h"
#include "platform/window/WindowTestHelpers.h"

#include <chrono>
#include <string>
#include <vector>

namespace input_test {

struct Code {
    std::wstring text;
    LPARAM repeat;
};

// A window that keeps the codes it is sent and frees their strings.
class CodeWindow {
public:
    CodeWindow()
            : window_([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
                  if (message != WM_REMOTE_CODE)
                      return std::nullopt;
                  const auto text = reinterpret_cast<BSTR>(wParam);
                  codes_.push_back({std::wstring(BstrView(text)), lParam});
                  SysFreeString(text);
                  return 1;
              })
    {}
    HWND Get() const { return window_.Get(); }
    // Delivers messages until `count` codes came, or a few seconds passed.
    const std::vector<Code>& WaitFor(std::size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (codes_.size() < count && std::chrono::steady_clock::now() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            Sleep(2);
        }
        return codes_;
    }

private:
    std::vector<Code> codes_;
    TestWindow window_;
};

class ClockScope {
public:
    ClockScope() { SetCurrentClock(&clock_); }
    ~ClockScope() { SetCurrentClock(nullptr); }
    ManualClock& Clock() { return clock_; }

private:
    ManualClock clock_;
};

}
