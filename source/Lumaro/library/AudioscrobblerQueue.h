#pragma once
// The plays the statistics service has not accepted yet, kept in the current user's
// hive so they survive a restart: up to ten REG_SZ values "ASItem0" ... "ASItem9" under
// the product key, oldest first, each an escaped comma list of album, artist, title,
// track number, duration in seconds and the UTC play time ("yyyy-mm-dd hh:mm:ss").
#include "Lumaro/library/ScrobbleRecord.h"

#include <vector>

namespace AudioscrobblerQueue {

inline constexpr int kMaxStoredPlays = 10;

// The stored plays in index order. A value that is missing, not REG_SZ, longer than
// 8192 bytes or with fewer than six fields is skipped; a bad number reads as 0 and a
// bad time leaves its unread parts 0.
std::vector<ScrobbleRecord> Load();

// Writes play k as "ASItem<k>" (at most the first ten) in the current user's hive and
// deletes the values from the first unwritten index to 9; no plays delete all ten.
void Store(const std::vector<ScrobbleRecord>& plays);

}
