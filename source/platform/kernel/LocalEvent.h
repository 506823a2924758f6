#pragma once
// An event local to the process over an eventfd, so that one poll waits for
// several events, threads and a message queue. The counter is non-zero while
// signalled; one read takes an auto-reset event's signal, however many
// SetEvent calls added to it.
#include "platform/com/UniqueFd.h"
#include "platform/kernel/EventObject.h"

#include <memory>

class LocalEvent : public EventObject {
public:
    // Null with the last error set when no eventfd can be made.
    static std::shared_ptr<LocalEvent> Create(bool manualReset, bool initialState);

    LocalEvent(UniqueFd descriptor, bool manualReset);

    bool Set() override;
    bool Reset() override;
    int WaitDescriptor() const override { return descriptor_.Get(); }
    bool TryAcquire() override;
    void Restore() override;

private:
    UniqueFd descriptor_;
    bool manualReset_;
};

// Writes one to an eventfd, making it readable.
bool SignalDescriptor(int descriptor);
