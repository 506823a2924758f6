/*
 * Moves window messages between threads and from queues to window procedures. A posted message
 * enters the queue of the window's thread and comes out through GetMessageW or PeekMessageW; a
 * sent one runs the procedure directly on the same thread, or is queued for the other thread while
 * the sender waits and serves what is sent to itself. GetMessageW runs sent messages, looks in the
 * queue, pumps the screen's events, looks again and only then blocks in WaitOnce. For posting and
 * sending, handles of published windows branch off first.
 */
#include "platform/window/Messages.h"

#include "platform/kernel/Deadline.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "platform/window/KeyTranslation.h"
#include "platform/window/PublishedWindows.h"
#include "platform/window/ScreenHooks.h"
#include "platform/window/ThreadQueues.h"
#include "platform/window/WindowTable.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

std::atomic<KeyMessageObserver> keyMessageObserver{nullptr};

// Takes the next message the filter lets through; a key message is shown to the
// input layer's observer first.
bool TakeQueuedMessage(MessageQueue& queue, HWND window, UINT first, UINT last, bool remove, MSG* message)
{
    if (!queue.TakeMessage(window, first, last, remove, message))
        return false;
    // Shown only when the message is really removed: a peek that leaves it queued would otherwise
    // report the same key twice.
    if (remove && message->message >= WM_KEYDOWN && message->message <= WM_SYSKEYUP) {
        if (const KeyMessageObserver observer = keyMessageObserver.load())
            observer(*message);
    }
    return true;
}

// Runs the next message another thread sent to this one; whether there was one.
bool DeliverOneSentMessage(MessageQueue& queue)
{
    const std::shared_ptr<SentMessage> sent = queue.TakeSent();
    if (!sent)
        return false;
    const MSG& message = sent->Message();
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(message.hwnd);
    // The window may have gone since the message was queued; the sender then gets 0 instead of
    // waiting on.
    sent->Complete(window ? window->procedure(window->handle, message.message, message.wParam, message.lParam) : 0);
    return true;
}

void DeliverSentMessages(MessageQueue& queue)
{
    while (DeliverOneSentMessage(queue)) {
    }
}

// One poll over the queue's descriptor and the handles, no longer than the
// deadline or (with timers) the next due timer. On the video thread, with `screen`,
// also over the display connection and no longer than its pump interval: the display
// gives WAIT_TIMEOUT, so the caller pumps SDL and looks again.
DWORD WaitOnce(MessageQueue& queue, DWORD count, const HANDLE* handles, const Deadline& deadline, bool timers,
               bool screen)
{
    // Negative means no limit. With 500 ms left, a timer due in 120 and a pump interval of 10, the
    // poll lasts at most 10.
    int timeout = deadline.RemainingMilliseconds();
    const int timerTimeout = timers ? queue.TimerPollTimeout() : -1;
    if (timeout < 0 || (timerTimeout >= 0 && timerTimeout < timeout))
        timeout = timerTimeout;
    const ScreenWait wait = screen ? ScreenWaitOfThisThread() : ScreenWait{};
    if (wait.maxMilliseconds >= 0 && (timeout < 0 || wait.maxMilliseconds < timeout))
        timeout = wait.maxMilliseconds;
    std::vector<HANDLE> all(handles, handles + count);
    if (wait.display != nullptr)
        all.push_back(wait.display);
    const DWORD result = WaitForMultipleObjectsOrDescriptor(static_cast<DWORD>(all.size()), all.data(), FALSE,
                                                            timeout < 0 ? INFINITE : static_cast<DWORD>(timeout),
                                                            queue.WakeDescriptor());
    if (wait.display == nullptr)
        return result;
    // With 2 handles and a display, index 2 is the display and 3 the queue's descriptor. The
    // caller does not know of the extra place, so the queue is reported as 2, as it is without a
    // display.
    if (result == WAIT_OBJECT_0 + count)
        return WAIT_TIMEOUT;
    return result == WAIT_OBJECT_0 + count + 1 ? WAIT_OBJECT_0 + count : result;
}

BOOL Post(const std::shared_ptr<MessageQueue>& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return queue && queue->Post(MSG{window, message, wParam, lParam, 0, {}}) ? TRUE : FALSE;
}

bool CheckFilter(HWND window)
{
    return window == nullptr || FindWindowRecord(window) != nullptr;
}

}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsPublishedWindowHandle(window))
        return PostToPublishedWindow(window, message, wParam, lParam);
    if (window == nullptr)
        return Post(CurrentQueue(), nullptr, message, wParam, lParam);
    const std::shared_ptr<WindowRecord> record = FindWindowRecord(window);
    // The queue checks the window again under its own lock, as it may be destroyed after this
    // lookup.
    return record ? Post(record->queue, window, message, wParam, lParam) : FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Post(FindQueue(threadId), nullptr, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    if (const std::shared_ptr<MessageQueue> queue = CurrentQueue())
        queue->PostQuit(exitCode);
}

LRESULT SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsPublishedWindowHandle(handle))
        return SendToPublishedWindow(handle, message, wParam, lParam);
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(handle);
    if (!window)
        return 0;
    // On the same thread the call is direct; queueing it would leave the thread waiting for
    // itself.
    if (window->threadId == GetCurrentThreadId())
        return window->procedure(handle, message, wParam, lParam);
    const std::shared_ptr<MessageQueue> queue = CurrentQueue();
    if (!queue)
        return 0;
    // The message is shared, so it lives until both sides have let go of it, and it carries this
    // thread's queue so that Complete can wake it.
    const auto sent = std::make_shared<SentMessage>(MSG{handle, message, wParam, lParam, 0, {}}, queue);
    if (!window->queue->Send(sent))
        return 0;
    const Deadline never(INFINITE);
    for (;;) {
        // Drained before looking: an answer that comes after this leaves the descriptor readable
        // and the poll returns at once. Draining after the look could swallow that signal and
        // leave the thread blocked.
        queue->DrainWake();
        // The answer first: a sender whose answer has come returns before it serves
        // another message sent to it, or a stream of them would hold it (and what it
        // asked for) for as long as they kept coming.
        while (!sent->IsDone() && DeliverOneSentMessage(*queue)) {
        }
        if (sent->IsDone())
            return sent->Result();
        // Neither timers nor the screen limit this wait, since the loop takes no timer messages
        // and pumps no events.
        if (WaitOnce(*queue, 0, nullptr, never, false, false) == WAIT_FAILED)
            return 0;
    }
}

BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last)
{
    const std::shared_ptr<MessageQueue> queue = CurrentQueue();
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // The BOOL carries three answers: -1 for failure, 0 for WM_QUIT and 1 for other messages,
        // so a caller that tests only for nonzero takes a failure for a message.
        return -1;
    }
    if (!queue || !CheckFilter(window))
        return -1;
    const Deadline never(INFINITE);
    for (;;) {
        queue->DrainWake();
        DeliverSentMessages(*queue);
        if (TakeQueuedMessage(*queue, window, first, last, true, message))
            return message->message == WM_QUIT ? 0 : 1;
        // SDL's events come after the posted messages.
        if (PumpScreenEvents()) {
            DeliverSentMessages(*queue);
            if (TakeQueuedMessage(*queue, window, first, last, true, message))
                return message->message == WM_QUIT ? 0 : 1;
        }
        // The timers limit this wait, so the loop comes round when one falls due and TakeMessage
        // can make its WM_TIMER.
        if (WaitOnce(*queue, 0, nullptr, never, true, true) == WAIT_FAILED)
            return -1;
    }
}

BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT removeFlags)
{
    const std::shared_ptr<MessageQueue> queue = CurrentQueue();
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!queue || !CheckFilter(window))
        return FALSE;
    DeliverSentMessages(*queue);
    // Without PM_REMOVE a posted message stays queued, a quit stays set and a timer is not
    // re-armed, so a later look can find the same again.
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    if (TakeQueuedMessage(*queue, window, first, last, remove, message))
        return TRUE;
    // SDL's events come after the posted messages.
    if (!PumpScreenEvents())
        return FALSE;
    DeliverSentMessages(*queue);
    return TakeQueuedMessage(*queue, window, first, last, remove, message) ? TRUE : FALSE;
}

namespace {

std::atomic<KeyCharacterTranslator> characterTranslator{nullptr};

}

void SetKeyCharacterTranslator(KeyCharacterTranslator translator)
{
    characterTranslator = translator;
}

void SetKeyMessageObserver(KeyMessageObserver observer)
{
    keyMessageObserver = observer;
}

BOOL TranslateMessage(const MSG* message)
{
    const KeyCharacterTranslator translator = characterTranslator.load();
    // Tests and calls the pointer loaded once above, so another thread may install a new
    // translator meanwhile.
    return message != nullptr && translator != nullptr ? translator(*message) : FALSE;
}

LRESULT DispatchMessageW(const MSG* message)
{
    // A message without a window has no procedure to run; the loop that took it must handle it
    // itself.
    if (message == nullptr || message->hwnd == nullptr)
        return 0;
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(message->hwnd);
    if (!window)
        return 0;
    return window->procedure(window->handle, message->message, message->wParam, message->lParam);
}

UINT_PTR SetTimer(HWND handle, UINT_PTR id, UINT elapse, TIMERPROC procedure)
{
    if (procedure != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    const std::shared_ptr<WindowRecord> window = FindOwnWindowRecord(handle);
    if (!window)
        return 0;
    window->queue->SetTimer(handle, id, std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, 0x7FFFFFFF));
    return id;
}

BOOL KillTimer(HWND handle, UINT_PTR id)
{
    const std::shared_ptr<WindowRecord> window = FindOwnWindowRecord(handle);
    if (!window)
        return FALSE;
    if (!window->queue->KillTimer(handle, id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask)
{
    if (waitAll != FALSE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    const std::shared_ptr<MessageQueue> queue = CurrentQueue();
    // A thread that is ending has no queue and gets no more messages: its handles alone count.
    if (!queue)
        return count > 0 ? WaitForMultipleObjects(count, handles, FALSE, milliseconds) : WAIT_FAILED;
    const Deadline deadline(milliseconds);
    for (;;) {
        queue->DrainWake();
        // Pumped only when nothing asked for waits, then checked again, as a message may have
        // arrived meanwhile.
        if (!queue->HasInput(wakeMask))
            PumpScreenEvents();
        if (queue->HasInput(wakeMask)) {
            // A handle that is signalled as well comes first.
            if (count > 0) {
                const DWORD handle = WaitForMultipleObjects(count, handles, FALSE, 0);
                if (handle != WAIT_TIMEOUT)
                    return handle;
            }
            return WAIT_OBJECT_0 + count;
        }
        // Timers shorten the poll only when the mask asks for them; otherwise a due timer would
        // end each poll at once though HasInput does not count it.
        const DWORD result = WaitOnce(*queue, count, handles, deadline, (wakeMask & QS_TIMER) != 0, true);
        // The index equal to count is the queue: the loop goes round, and HasInput decides whether
        // what came is of a kind asked for.
        if (result == WAIT_FAILED || result < WAIT_OBJECT_0 + count)
            return result;
        // A timeout may come from a timer, the pump interval or the display, so it counts only
        // once the caller's own time is over.
        if (result == WAIT_TIMEOUT && (deadline.IsImmediate() || deadline.HasPassed()))
            return WAIT_TIMEOUT;
    }
}
