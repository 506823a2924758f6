#pragma once
// The Streamzap receiver's window: a hidden top-level window of class "Streamzap.WMX"
// named "LumaroStreamZap", which the receiver's software finds and sends its registered
// message with the button code in wParam. It takes that message from the user's other
// processes and hands the button to the host window's input map.
#include "platform/window/WindowTypes.h"

class HostWindow;

inline constexpr wchar_t kStreamzapWindowClass[] = L"Streamzap.WMX";
inline constexpr wchar_t kStreamzapMessageName[] = L"3E4CA449-C26F-47c6-A124-D66589CFA12F";

class StreamzapWindow {
public:
    explicit StreamzapWindow(HostWindow& host) : host_(host) {}
    ~StreamzapWindow() { Destroy(); }
    StreamzapWindow(const StreamzapWindow&) = delete;
    StreamzapWindow& operator=(const StreamzapWindow&) = delete;

    // Registers the message and creates the window; null when it cannot.
    HWND Create();
    void Destroy();

private:
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // 0 while the host's input is blocked; else the button's commands go out and 1.
    LRESULT OnButton(WPARAM code);

    HostWindow& host_;
    UINT buttonMessage_ = 0;
    HWND window_ = nullptr;
};
