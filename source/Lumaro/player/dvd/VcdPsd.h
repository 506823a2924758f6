#pragma once
// The play sequence descriptor (PSD) of a video CD as lists: every play list and
// selection list reached from the descriptor at offset 0, each stored once with its
// links turned into list indexes. The file is untrusted: a descriptor that does not fit
// in the bytes read is no list, so a malformed file gives fewer lists or none.
#include "Lumaro/player/dvd/VcdFormat.h"

#include <cstdint>
#include <span>
#include <vector>

struct VcdList {
    // Where the descriptor is, in units of 8 bytes.
    int psdOffset = 0;
    bool selection = false;
    // Indexes into the lists; -1 for none.
    int previous = -1;
    int next = -1;
    int back = -1;
    int defaultList = -1;
    int timeout = -1;
    // Playing time of each item in 1/15 s (play lists).
    int playingTime = 0;
    // Seconds, -1 for ever; a selection list uses wait alone.
    int wait = -1;
    int autoWait = -1;
    // A play list's items in order; a selection list's one play item.
    std::vector<VcdPlayItem> items;
    // A selection list's targets in the order of the descriptor.
    std::vector<int> selected;
};

// The lists of the PSD bytes, the first being the descriptor at offset 0 (none when that
// is no list). Descriptors are visited depth first in the order of their links, with a
// work list of their own instead of recursion, so a long chain cannot exhaust the stack.
std::vector<VcdList> VcdParsePsd(std::span<const std::uint8_t> psd, const std::vector<VcdEntry>& entries,
                                 const std::vector<std::int64_t>& entryTimes);

// The fallback without a PSD: one play list per entry, each playing track k + 2 and
// linked to its neighbours.
std::vector<VcdList> VcdEntryChain(std::size_t entryCount);
