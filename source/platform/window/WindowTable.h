#pragma once
// The process's window classes and windows. Window handles are never reused
// while the process runs, so a stale handle finds nothing instead of another
// window. A record stays alive while a caller holds it, so a window destroyed
// inside its own procedure is still whole until that call returns.
#include "platform/window/MessageQueue.h"
#include "platform/window/WindowTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ScreenWindow;

struct WindowRecord {
    HWND handle = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<MessageQueue> queue;
    WNDPROC procedure = nullptr;
    std::wstring className;
    std::wstring windowName;
    UINT classStyle = 0;
    // Style, place (relative to the parent's client area, for a top-level window the
    // screen), size and show state: written by the owning thread, read by any under
    // the lock.
    mutable std::mutex stateLock;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED.
    int showState = SW_SHOWNORMAL;
    // The rectangle to return to from minimised or maximised.
    RECT normalRect{};
    HWND parent = nullptr;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    std::atomic<LONG_PTR> userData{0};
    std::atomic<bool> visible{false};
    // Touched only by the owning thread: the SDL window of an on-screen top-level
    // window (null for every other window), and whether the window is going.
    std::shared_ptr<ScreenWindow> screen;
    bool destroying = false;
};

// A child has a parent that is a window; message-only and top-level windows do not.
bool IsChildWindow(const WindowRecord& window);

// Class names compare without regard to case. False with ERROR_CLASS_ALREADY_EXISTS
// when the name is taken; the atom otherwise.
ATOM AddWindowClass(const WNDCLASSW& windowClass);
// False with ERROR_CANNOT_FIND_WND_CLASS when no such class is registered.
bool FindWindowClass(const wchar_t* name, WNDCLASSW* windowClass, std::wstring* registeredName);

// Gives the record its new handle.
HWND InsertWindow(const std::shared_ptr<WindowRecord>& window);
// Null with ERROR_INVALID_WINDOW_HANDLE when the handle names no window.
std::shared_ptr<WindowRecord> FindWindowRecord(HWND window);
// As FindWindowRecord, and null with ERROR_ACCESS_DENIED when another thread owns the window.
std::shared_ptr<WindowRecord> FindOwnWindowRecord(HWND window);
// The first top-level window (no parent) of the class, and of the name when one is
// given; null when there is none.
HWND FindTopLevelWindow(const wchar_t* className, const wchar_t* windowName);
// The children of the window, oldest (lowest in the z-order) first.
std::vector<std::shared_ptr<WindowRecord>> ChildWindows(HWND parent);
// The thread's windows, oldest first.
std::vector<std::shared_ptr<WindowRecord>> WindowsOfThread(DWORD threadId);
void RemoveWindowRecord(HWND window);
void RemoveWindowsOfThread(DWORD threadId);
