#pragma once
// One thread's message queue: posted messages, messages sent by other threads,
// the quit flag and the timers of the thread's windows. Any thread may post and
// send to it; only its thread takes from it. Its descriptor becomes readable
// whenever something arrives (or the clock may have moved), so the thread's
// waits poll it beside kernel objects. A message for a window the queue does not
// (or no longer) hold is refused, so nothing reaches a destroyed window.
#include "platform/com/UniqueFd.h"
#include "platform/window/WindowTypes.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

class MessageQueue;

// A message another thread sends; the sender waits until it is complete.
class SentMessage {
public:
    SentMessage(const MSG& message, std::shared_ptr<MessageQueue> sender)
            : message_(message),
              sender_(std::move(sender))
    {}
    const MSG& Message() const { return message_; }
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    LRESULT Result() const { return result_; }
    // Stores the result and wakes the sender.
    void Complete(LRESULT result);

private:
    MSG message_;
    std::shared_ptr<MessageQueue> sender_;
    LRESULT result_ = 0;
    std::atomic<bool> done_{false};
};

class MessageQueue {
public:
    // Null with the last error set when no descriptor can be made.
    static std::shared_ptr<MessageQueue> Create(DWORD threadId);
    MessageQueue(DWORD threadId, UniqueFd wake) : threadId_(threadId), wake_(std::move(wake)) {}

    DWORD ThreadId() const { return threadId_; }
    int WakeDescriptor() const { return wake_.Get(); }
    void Wake() const;
    // Makes the descriptor unreadable; the thread then looks at the queue before it polls.
    void DrainWake() const;

    // Any thread. False (ERROR_INVALID_WINDOW_HANDLE) when the message's window is
    // not one of this queue's, or the queue has closed.
    bool Post(const MSG& message);
    bool Send(const std::shared_ptr<SentMessage>& message);
    void PostQuit(int exitCode);

    // The owning thread.
    void AddWindow(HWND window);
    // The window's timers die, its posted messages are dropped and its waiting
    // senders get 0.
    void RemoveWindow(HWND window);
    std::shared_ptr<SentMessage> TakeSent();
    // The first posted message that matches (a null window and an empty range
    // match all), else the quit, else a due timer's WM_TIMER. Removing a timer's
    // message re-arms the timer from now, so a late timer gives one message.
    bool TakeMessage(HWND window, UINT first, UINT last, bool remove, MSG* message);
    // Whether a message of a kind in the QS_ mask waits.
    bool HasInput(DWORD wakeMask);
    // How long poll may block before the next timer is due; -1 when none is.
    int TimerPollTimeout();
    void SetTimer(HWND window, UINT_PTR id, UINT period);
    bool KillTimer(HWND window, UINT_PTR id);
    // The thread ends: every waiting sender gets 0 and nothing more is accepted.
    void Close();

private:
    struct Timer {
        HWND window;
        UINT_PTR id;
        UINT period;
        ULONGLONG due;
    };

    static bool Matches(const MSG& message, HWND window, UINT first, UINT last);
    Timer* FirstDueTimer(ULONGLONG now);

    const DWORD threadId_;
    const UniqueFd wake_;
    std::mutex lock_;
    std::deque<MSG> posted_;
    std::deque<std::shared_ptr<SentMessage>> sent_;
    std::vector<Timer> timers_;
    std::unordered_set<HWND> windows_;
    bool quit_ = false;
    int quitCode_ = 0;
    bool closed_ = false;
};
