#pragma once
// The cues of a side-car text subtitle file (SubRip, ASS/SSA, MicroDVD), read with
// FFmpeg as MediaFile reads a file: a regular file through our own descriptor, every
// nested open refused; each event decoded by the format's subtitle decoder to its
// plain text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/HResult.h"

struct SubtitleCue {
    // 100-ns units from the start of the media.
    std::int64_t start = 0;
    std::int64_t stop = 0;
    // Lines separated by '\n', style tags removed.
    std::wstring text;
};

// The file's cues in time order. E_INVALIDARG for a path that is not absolute or names
// no regular file, the open's error, E_FAIL for a file without a text subtitle stream.
HRESULT ReadSubtitleCues(const std::wstring& path, std::vector<SubtitleCue>* cues);

// The text of one decoded ASS event ("ReadOrder,Layer,Style,Name,MarginL,MarginR,
// MarginV,Effect,Text"): override blocks in braces dropped, "\N" and "\n" as line breaks,
// "\h" as a space.
std::wstring PlainTextOfAssEvent(std::string_view event);

// The text of the cue showing at the time; empty when none is.
std::wstring CueTextAt(const std::vector<SubtitleCue>& cues, std::int64_t time);
