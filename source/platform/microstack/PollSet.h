#pragma once
// The read and write interest of one event-chain pass: a poll list with no fixed
// size. A descriptor added for read and write has one entry with both events.
#include <vector>

#include <poll.h>

class PollSet {
public:
    void AddRead(int descriptor) { Add(descriptor, POLLIN); }
    void AddWrite(int descriptor) { Add(descriptor, POLLOUT); }

    // After the poll: readable includes hang-up and error, so that a reader sees
    // the end of its stream.
    bool IsReadable(int descriptor) const { return (Revents(descriptor) & (POLLIN | POLLHUP | POLLERR)) != 0; }
    bool IsWritable(int descriptor) const { return (Revents(descriptor) & (POLLOUT | POLLHUP | POLLERR)) != 0; }

    std::vector<pollfd>& Entries() { return entries_; }
    void Clear() { entries_.clear(); }

private:
    void Add(int descriptor, short events);
    short Revents(int descriptor) const;

    std::vector<pollfd> entries_;
};
