/*
 * Runs one input through the ASS event parser and the side-car reader, then checks the cues that
 * come back for text, length and order.
 */
#include "SubtitleFuzzHelpers.h"

#include "platform/dshow/installed/SubtitleCues.h"
#include "support/FuzzFiles.h"

#include <string_view>
#include <vector>

namespace fuzz_input {

bool ReadSubtitleFile(std::span<const std::uint8_t> input)
{
    PlainTextOfAssEvent(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    const FuzzMemoryFile file(input);
    std::vector<SubtitleCue> cues;
    // An input the reader refuses passes; only accepted cues are held to the rules below.
    if (file.Path().empty() || FAILED(ReadSubtitleCues(file.Path(), &cues)))
        return true;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if (cues[i].text.empty() || cues[i].stop <= cues[i].start || (i > 0 && cues[i].start < cues[i - 1].start))
            return false;
        if (CueTextAt(cues, cues[i].start).empty())
            return false;
    }
    return true;
}

} // namespace fuzz_input
