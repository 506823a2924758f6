#pragma once
// The blacklist test of a path and, walking up, of the folders above it.
#include <functional>
#include <string_view>

using PathTest = std::function<bool(std::wstring_view)>;

// Whether listed answers true for the path or, with walkUp, for one of its parent
// folders. The walk ends after the first folder that isScanFolder names (the
// containing scan folder itself is tested) and before "/".
bool IsListedWalkingUp(std::wstring_view path, bool walkUp, const PathTest& listed, const PathTest& isScanFolder);
