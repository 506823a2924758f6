#pragma once
// Which thread has which message queue. A thread gets its queue on first use, or
// as it starts when CreateThread starts it; when the thread ends (for a thread of
// CreateThread: before its handle is signalled) its windows go without
// messages, its queue closes (waiting senders get 0) and leaves the table, since
// Linux reuses thread ids.
#include "platform/window/MessageQueue.h"

#include <memory>

// The calling thread's queue, made on first use. Null with the last error set
// when none can be made, or while the thread is ending.
std::shared_ptr<MessageQueue> CurrentQueue();
// Null with ERROR_INVALID_THREAD_ID when the thread has no queue.
std::shared_ptr<MessageQueue> FindQueue(DWORD threadId);
