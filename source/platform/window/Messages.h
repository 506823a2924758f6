#pragma once
// Posting, sending and taking messages, window timers and the wait that also
// wakes for messages. Every thread has its own queue, made on first use (or as
// CreateThread starts the thread); windows and queues belong to this process.
//
// Sent messages: a send to a window of the calling thread calls its procedure at
// once. Across threads the sender waits, and meanwhile delivers what other
// threads send to it, so two threads sending to each other never deadlock. A
// thread delivers the messages sent to it in GetMessageW, PeekMessageW (either
// mode, before it looks at posted messages) and its own send waits; a thread in
// a plain kernel wait delivers nothing. A send to a window that is destroyed, or
// whose thread ends, returns 0 without waiting further.
//
// On the user-interface thread (the one that owns SDL's video, Window.h), GetMessageW,
// PeekMessageW and MsgWaitForMultipleObjects also take SDL's events, after the posted
// messages (ScreenEvents.h), and their waits wake for the display connection (X11) or
// at least every 10 ms without one.
#include "platform/kernel/Handle.h"
#include "platform/window/WindowTypes.h"

using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

// A null window posts to the calling thread. FALSE with ERROR_INVALID_WINDOW_HANDLE
// for a window that is gone.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE with ERROR_INVALID_THREAD_ID when the thread has no queue. WM_QUIT posted
// this way is an ordinary message in its place.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Sets the calling thread's quit flag until a loop takes it: WM_QUIT with the code
// comes after the posted messages and before timers.
void PostQuitMessage(int exitCode);
// The procedure's result; 0 when the window is or becomes invalid.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Waits for a posted message, the quit or a due timer (a null window and an empty
// range take all); 0 for WM_QUIT (exit code in wParam), -1 on error, else non-zero.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last);
// As GetMessageW without waiting: FALSE when nothing waits. PM_NOREMOVE leaves
// the message (and the quit flag, and the timer's period) in place.
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT removeFlags);
// Posts the characters of a key message, as the keyboard layer says
// (KeyboardEvents.h); FALSE when it posts none.
BOOL TranslateMessage(const MSG* message);
// Calls the window's procedure; 0 for a thread message or a window that is gone.
LRESULT DispatchMessageW(const MSG* message);

// A timer of the calling thread's window: WM_TIMER with the id in wParam every
// `elapse` ms (at least USER_TIMER_MINIMUM), coalesced when late. The same id
// again replaces the timer. The procedure argument must be null. Returns the id, or 0.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);

// Waits for any of the handles (local events and threads; bWaitAll must be FALSE)
// or for a waiting message of a kind in the QS_ mask (QS_SENDMESSAGE: sent;
// QS_POSTMESSAGE: posted or the quit; QS_TIMER: a due timer). WAIT_OBJECT_0 +
// index, WAIT_OBJECT_0 + count for a message (which stays in the queue: sent
// messages are delivered by the next peek), WAIT_TIMEOUT or WAIT_FAILED. A thread
// that is ending (its queue gone) waits for the handles alone.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
