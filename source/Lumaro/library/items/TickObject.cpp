/*
 * Makes cancel tokens and answers whether one is cancelled. No timer runs: the time-out is checked
 * when somebody asks, and the answer is then kept.
 */
#include "Lumaro/library/items/TickObject.h"

#include "platform/kernel/Clock.h"

namespace {
DWORD CurrentTick()
{
    return static_cast<DWORD>(CurrentClock().Now());
}
}

HRESULT TickObject::Create(TickObject** token)
{
    if (!token)
        return E_POINTER;
    *token = MakeComObject<TickObject>().Detach();
    return *token ? S_OK : E_OUTOFMEMORY;
}

TickObject::TickObject() : startTick_(CurrentTick())
{}

HRESULT TickObject::IsCancelled(BOOL* cancelled)
{
    if (!cancelled)
        return E_POINTER;
    const DWORD timeout = timeout_.load();
    // Unsigned subtraction survives a wrap: start 0xFFFFFFF0 and now 0x10 give an age of 0x20.
    if (!cancelled_.load() && timeout != 0 && CurrentTick() - startTick_ >= timeout)
        cancelled_.store(1);
    *cancelled = cancelled_.load();
    return S_OK;
}
