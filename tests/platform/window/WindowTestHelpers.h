#pragma once
// A window whose procedure is a function of the test, and a thread that runs a
// message loop until its quit.
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

// nullopt sends the message on to DefWindowProcW.
using TestHandler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// Created on the calling thread (a hidden top-level window, or one of that style,
// place and parent); destroyed with the object when still there. Its class takes
// double clicks.
class TestWindow {
public:
    explicit TestWindow(TestHandler handler = {});
    TestWindow(DWORD style, RECT rect, HWND parent, TestHandler handler = {});
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND Get() const { return window_; }

private:
    std::unique_ptr<TestHandler> handler_;
    HWND window_ = nullptr;
};

// Runs GetMessageW and DispatchMessageW until WM_QUIT; the window is created on
// the loop thread before Start returns.
class LoopThread {
public:
    explicit LoopThread(TestHandler handler = {});
    ~LoopThread();
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;
    HWND Window() const { return window_; }
    DWORD ThreadId() const { return threadId_; }
    // Posts WM_QUIT to the thread and joins it.
    void Quit();

private:
    std::thread thread_;
    HWND window_ = nullptr;
    DWORD threadId_ = 0;
};

// Runs the loop on the calling thread; returns GetMessageW's exit code.
int RunMessageLoop();
// True while the calling thread waits in the loop above itself, not in a wait that a
// message it dispatched runs (a synchronous call's own loop): a sent message handled now
// runs between the thread's messages.
bool InOuterMessageLoop();

// For a wait that pumps messages on the calling thread: sends the message to the window
// from a thread of its own and, when the wait is still running 10 s later, posts the
// calling thread a WM_QUIT with the code, so a wait that never ends stops instead of
// hanging the test. The destructor (or End) tells it the wait is over and joins it.
class SentMessageWatch {
public:
    SentMessageWatch(HWND window, UINT message, WPARAM quitCode = 0);
    ~SentMessageWatch();
    SentMessageWatch(const SentMessageWatch&) = delete;
    SentMessageWatch& operator=(const SentMessageWatch&) = delete;
    // Ends the watch; whether it had to post the quit.
    bool End();

private:
    std::atomic<bool> ended_{false};
    bool quitPosted_ = false;
    std::thread sender_;
};
