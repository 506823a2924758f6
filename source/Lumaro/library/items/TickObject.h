#pragma once
// A cancel token that its owner cancels by hand or that cancels itself once a
// time-out has passed. Requests ask IsCancelled from any thread; the owner (on the UI
// thread) cancels it or sets the time-out right after creating it. Time is read from
// the process's current clock, so a manual clock drives the time-out in tests.
//
// A cancelled token stays cancelled; owners make a new token for every new load.
#include "idl/CancelToken.h"
#include "platform/com/ComObject.h"

#include <atomic>

class TickObject final : public ComObject<ICancelToken> {
public:
    // E_POINTER for a null out pointer, E_OUTOFMEMORY; otherwise S_OK with one reference.
    static HRESULT Create(TickObject** token);

    TickObject();

    void Cancel() { cancelled_.store(1); }
    // Milliseconds from creation after which the token counts as cancelled; 0 (the
    // start) is no time-out.
    void SetTimeout(DWORD milliseconds) { timeout_.store(milliseconds); }

    // The flag; a time-out that has passed sets it first.
    HRESULT IsCancelled(BOOL* cancelled) override;

private:
    std::atomic<BOOL> cancelled_{0};
    std::atomic<DWORD> timeout_{0};
    // The low 32 bits of the clock at creation; the age is the unsigned difference, as
    // a 32-bit tick count that wraps gives it.
    const DWORD startTick_;
};
