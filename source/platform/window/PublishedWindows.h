#pragma once
// Top-level windows that the user's other processes find and message. A top-level
// window (no parent, not message-only) is published under its class name as a Unix
// socket in the runtime folder ("windows/<class>", folder mode 0700) beside a lock
// file its process holds, so a socket left by a process that died is known to be
// stale and is replaced by the next one. The first window of a class in any of the
// user's processes holds the name; later ones stay local.
//
// A send carries the message number, wParam and lParam as integers and waits as long
// as the receiving window's thread takes, delivering the messages sent to the waiting
// thread meanwhile; the receiving process delivers it as a sent message on the
// window's thread. A post does not wait. A published window takes from other
// processes only the messages its owner lists (AcceptRemoteMessages) and only from
// processes of the same user: anything else gets 0 and goes to the refusal sink.
#include "platform/window/WindowTypes.h"

#include <string>
#include <vector>

#include <sys/types.h>

// The messages a window of this process takes from the user's other processes
// (none until this is called). Applies while the window is published.
void AcceptRemoteMessages(HWND window, std::vector<UINT> messages);

// Told of every message refused from another process: the window, the message and
// the sender's user. Called on the layer's own thread; null drops the reports.
using RemoteRefusalSink = void (*)(HWND window, UINT message, uid_t sender);
void SetRemoteRefusalSink(RemoteRefusalSink sink);

// For the window layer itself.
void PublishWindow(HWND window, const std::wstring& className);
void UnpublishWindow(HWND window);
void UnpublishWindowsOfThread(DWORD threadId);
// A handle that stands for the window another process published under the class,
// the same for every call; null when no live process publishes the class.
HWND FindPublishedWindow(const std::wstring& className);
bool IsPublishedWindowHandle(HWND window);
// The receiver's result; 0 when it cannot be reached or refuses the message.
LRESULT SendToPublishedWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE with ERROR_INVALID_WINDOW_HANDLE when no process listens under the class.
BOOL PostToPublishedWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
