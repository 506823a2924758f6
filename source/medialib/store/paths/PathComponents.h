#pragma once
// The components under which the path index files a path: an absolute path gives "/"
// first (where a drive stood), then one component per name, skipping the empty ones
// of a doubled "/"; any other text (a URL, a relative name) is one component.
#include <string_view>
#include <vector>

std::vector<std::wstring_view> SplitPathComponents(std::wstring_view path);
