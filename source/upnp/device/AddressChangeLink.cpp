/*
 * Watches the listener's descriptor while it is open, and calls back only when Drain reports true.
 */
#include "upnp/device/AddressChangeLink.h"

void AddressChangeLink::PreSelect(PollSet& sets, int&)
{
    if (listener_.Descriptor() >= 0)
        sets.AddRead(listener_.Descriptor());
}

void AddressChangeLink::PostSelect(int, const PollSet& sets)
{
    if (listener_.Descriptor() >= 0 && sets.IsReadable(listener_.Descriptor()) && listener_.Drain())
        changed_();
}
