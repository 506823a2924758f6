/*
 * Copies one fuzz input into a NUL-terminated string and runs both the record parser and the
 * query-answer parser over it, ignoring their results.
 */
#include "CddbFuzzHelpers.h"

#include "Lumaro/player/cd/CddbProtocol.h"
#include "Lumaro/player/cd/CddbRecord.h"

#include <string>

namespace fuzz_input {

void ParseCddbAnswers(std::span<const std::uint8_t> input)
{
    const std::string text(input.begin(), input.end());
    CddbRecord record;
    record.Parse(text.c_str());
    CddbMatch matches[32];
    int count = 32;
    CddbParseQueryResponse(text.c_str(), matches, &count);
}

} // namespace fuzz_input
