/*
 * Keeps one pollfd per descriptor: Add merges further events into an existing entry, and Revents
 * searches the list, giving 0 for an unknown descriptor.
 */
#include "platform/microstack/PollSet.h"

void PollSet::Add(int descriptor, short events)
{
    if (descriptor < 0)
        return;
    for (pollfd& entry : entries_) {
        if (entry.fd == descriptor) {
            entry.events |= events;
            return;
        }
    }
    entries_.push_back(pollfd{descriptor, events, 0});
}

short PollSet::Revents(int descriptor) const
{
    for (const pollfd& entry : entries_) {
        if (entry.fd == descriptor)
            return entry.revents;
    }
    return 0;
}
