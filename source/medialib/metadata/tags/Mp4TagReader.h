#pragma once
// The item list of MP4 and M4A files (moov, udta, meta, ilst) into a media record.
#include <string>

struct MediaInfo;

namespace Mp4TagReader {

// 1 when the file has an item list, else 0. Sets *busy when the file is still being
// written.
int Read(const std::wstring& path, MediaInfo* info, int* busy);

// 1 when the item list holds an account-id item ("apID"), else 0.
int HasAccountIdAtom(const std::wstring& path);

} // namespace Mp4TagReader

// The same question for the player: false for a file that is not MP4, that cannot
// be opened, or that is still being written.
bool Mp4HasAccountIdAtom(const std::wstring& path);
