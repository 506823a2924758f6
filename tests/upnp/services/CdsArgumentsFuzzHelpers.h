#pragma once
// The run that the fuzz_cds_arguments target makes of one input, shared with the test
// that replays every seed and kept finding. Needs no test framework.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The input's lines are ObjectID, ContainerID, SearchCriteria, Filter, SortCriteria,
// StartingIndex, RequestedCount and a streaming path (missing lines are empty). The
// arguments are read as a SOAP request reads them; an action whose arguments do not
// read is refused as the server would refuse it. Browse (both flags) and Search then
// run against a small library in the server and the in-process roles, and the path is
// resolved. True when every outcome is success or one of the services' failure codes.
bool RunCdsArguments(std::span<const std::uint8_t> input);

} // namespace fuzz_input
