#pragma once
// Downloading a cover or artist picture into the art folder.
#include <string_view>

namespace CoverArt {

// Fetches url, with its first "cov75" replaced by "cov250" (the larger picture of the
// same cover), and saves it as a JPEG at target unless target exists. True when the
// picture was stored; a body that does not decode stores nothing.
bool Download(std::wstring_view url, std::wstring_view target);

} // namespace CoverArt
