#pragma once
// Reading the picture lines of the recording drawing service for the item controls'
// tests ("P<n> request <path>/<fallback> mask ... -> state", "P<n> draw x,y L<layer>").
// Their paths are plain file names, without a "/".
#include <string>
#include <vector>

namespace controls_test {

// The picture object ("P<n>") whose request names the path; empty when none did.
std::string PictureAskedFor(const std::vector<std::string>& lines, const std::string& path);

// The paths the picture requests name, in order.
std::vector<std::string> RequestedPaths(const std::vector<std::string>& lines);

// The lines that begin with the prefix.
std::vector<std::string> LinesBeginningWith(const std::vector<std::string>& lines, const std::string& prefix);

} // namespace controls_test
