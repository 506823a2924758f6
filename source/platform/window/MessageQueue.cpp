/*
 * Holds what waits for one thread behind a single mutex and uses an eventfd to end that thread's
 * poll. Posting, sending, quitting and setting a timer change the state under the lock and then
 * signal the descriptor; the owner drains it, takes sent messages through TakeSent and the rest
 * through TakeMessage. A sent message carries its sender's queue, so completing it wakes the
 * sender in the same way. Removing a window or closing the queue completes the senders still
 * queued there, which would otherwise wait for an answer that cannot come.
 */
#include "platform/window/MessageQueue.h"

#include "platform/kernel/Clock.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/LocalEvent.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

void SentMessage::Complete(LRESULT result)
{
    // The result must be stored before done_: the release here pairs with the acquire in IsDone,
    // so a sender that sees done also sees the result.
    result_ = result;
    done_.store(true, std::memory_order_release);
    sender_->Wake();
}

std::shared_ptr<MessageQueue> MessageQueue::Create(DWORD threadId)
{
    UniqueFd wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake) {
        SetLastError(Win32ErrorFromErrno(errno));
        return nullptr;
    }
    return std::make_shared<MessageQueue>(threadId, std::move(wake));
}

void MessageQueue::Wake() const
{
    SignalDescriptor(wake_.Get());
}

void MessageQueue::DrainWake() const
{
    // Reading an eventfd sets its count to zero, so one read clears many signals. The descriptor
    // is non-blocking: with nothing to read the call fails with EAGAIN and the loop ends.
    std::uint64_t count = 0;
    while (read(wake_.Get(), &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool MessageQueue::Post(const MSG& message)
{
    {
        // Checked under the lock that RemoveWindow takes, so no message slips in after the
        // window's own are dropped. A null window marks a message to the thread and needs no entry
        // in windows_.
        std::lock_guard guard(lock_);
        if (closed_ || (message.hwnd != nullptr && windows_.count(message.hwnd) == 0)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        posted_.push_back(message);
    }
    Wake();
    return true;
}

bool MessageQueue::Send(const std::shared_ptr<SentMessage>& message)
{
    {
        std::lock_guard guard(lock_);
        if (closed_ || windows_.count(message->Message().hwnd) == 0) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        sent_.push_back(message);
    }
    Wake();
    return true;
}

void MessageQueue::PostQuit(int exitCode)
{
    {
        std::lock_guard guard(lock_);
        // A flag, not a queued message: a second call before the quit is taken only replaces the
        // code.
        quit_ = true;
        quitCode_ = exitCode;
    }
    Wake();
}

void MessageQueue::AddWindow(HWND window)
{
    std::lock_guard guard(lock_);
    windows_.insert(window);
}

void MessageQueue::RemoveWindow(HWND window)
{
    std::vector<std::shared_ptr<SentMessage>> senders;
    {
        std::lock_guard guard(lock_);
        windows_.erase(window);
        std::erase_if(posted_, [window](const MSG& message) { return message.hwnd == window; });
        std::erase_if(timers_, [window](const Timer& timer) { return timer.window == window; });
        for (auto sent = sent_.begin(); sent != sent_.end();) {
            if ((*sent)->Message().hwnd == window) {
                // Moved out here and completed once the lock is released, so signalling the
                // senders does not hold up other threads at this queue.
                senders.push_back(std::move(*sent));
                sent = sent_.erase(sent);
            } else {
                ++sent;
            }
        }
    }
    for (const auto& sent : senders)
        sent->Complete(0);
}

std::shared_ptr<SentMessage> MessageQueue::TakeSent()
{
    std::lock_guard guard(lock_);
    if (sent_.empty())
        return nullptr;
    std::shared_ptr<SentMessage> sent = std::move(sent_.front());
    sent_.pop_front();
    return sent;
}

bool MessageQueue::Matches(const MSG& message, HWND window, UINT first, UINT last)
{
    if (window != nullptr && message.hwnd != window)
        return false;
    return (first == 0 && last == 0) || (message.message >= first && message.message <= last);
}

MessageQueue::Timer* MessageQueue::FirstDueTimer(ULONGLONG now)
{
    Timer* first = nullptr;
    for (Timer& timer : timers_) {
        // The earliest due time wins; on a tie the timer nearer the front stays.
        if (timer.due <= now && (first == nullptr || timer.due < first->due))
            first = &timer;
    }
    return first;
}

bool MessageQueue::TakeMessage(HWND window, UINT first, UINT last, bool remove, MSG* message)
{
    std::lock_guard guard(lock_);
    const auto posted = std::find_if(posted_.begin(), posted_.end(),
                                     [&](const MSG& candidate) { return Matches(candidate, window, first, last); });
    if (posted != posted_.end()) {
        *message = *posted;
        if (remove)
            posted_.erase(posted);
        return true;
    }
    const MSG quit{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, 0, {}};
    // The quit ignores the window filter but obeys the message range, so a caller asking for key
    // messages alone leaves it waiting.
    if (quit_ && Matches(quit, nullptr, first, last)) {
        *message = quit;
        if (remove)
            quit_ = false;
        return true;
    }
    const ULONGLONG now = CurrentClock().Now();
    Timer* due = FirstDueTimer(now);
    if (due == nullptr)
        return false;
    const MSG timer{due->window, WM_TIMER, due->id, 0, static_cast<DWORD>(now), {}};
    if (!Matches(timer, window, first, last))
        return false;
    *message = timer;
    // A period of 100 due at 1000 but taken at 1350 is next due at 1450, not at 1100.
    if (remove)
        due->due = now + due->period;
    return true;
}

bool MessageQueue::HasInput(DWORD wakeMask)
{
    std::lock_guard guard(lock_);
    if ((wakeMask & QS_SENDMESSAGE) != 0 && !sent_.empty())
        return true;
    if ((wakeMask & QS_POSTMESSAGE) != 0 && (!posted_.empty() || quit_))
        return true;
    return (wakeMask & QS_TIMER) != 0 && FirstDueTimer(CurrentClock().Now()) != nullptr;
}

int MessageQueue::TimerPollTimeout()
{
    std::lock_guard guard(lock_);
    int timeout = -1;
    const Clock& clock = CurrentClock();
    for (const Timer& timer : timers_) {
        const int untilDue = clock.PollTimeout(timer.due);
        // The starting -1 stands for no limit, so the first usable wait replaces it and after that
        // only a shorter one does.
        if (untilDue >= 0 && (timeout < 0 || untilDue < timeout))
            timeout = untilDue;
    }
    return timeout;
}

void MessageQueue::SetTimer(HWND window, UINT_PTR id, UINT period)
{
    {
        std::lock_guard guard(lock_);
        const ULONGLONG due = CurrentClock().Now() + period;
        // The same window and id name the same timer: setting it again replaces the period and
        // starts the count anew.
        const auto existing = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& timer) {
            return timer.window == window && timer.id == id;
        });
        if (existing != timers_.end())
            *existing = Timer{window, id, period, due};
        else
            timers_.push_back(Timer{window, id, period, due});
    }
    Wake();
}

bool MessageQueue::KillTimer(HWND window, UINT_PTR id)
{
    std::lock_guard guard(lock_);
    return std::erase_if(timers_, [&](const Timer& timer) { return timer.window == window && timer.id == id; }) != 0;
}

void MessageQueue::Close()
{
    std::deque<std::shared_ptr<SentMessage>> senders;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        windows_.clear();
        posted_.clear();
        timers_.clear();
        senders.swap(sent_);
    }
    for (const auto& sent : senders)
        sent->Complete(0);
}
