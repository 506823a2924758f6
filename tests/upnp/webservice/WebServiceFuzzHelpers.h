#pragma once
// What the web-service answer fuzz target runs on one input, shared with the test that
// replays every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The input is rules, a blank line, then an answer. Rule lines (UTF-8): the first is the
// item path; "?path<TAB>value" sets the success check, "~text" the filter, "#text" is a
// date read on its own, any other line is an entry "property<TAB>template<TAB>node path".
// The rules are compiled and the answer's bytes go through the response handler as a
// request streams them; the items the sink gets are kept until the parse ends. The
// number of items.
int ParseWebServiceAnswer(std::span<const std::uint8_t> input);

} // namespace fuzz_input
