#pragma once
// The body of a compressed ".x" file (formats "tzip" and "bzip"): a 32-bit size of the
// uncompressed file, then blocks, each a 16-bit uncompressed size, a 16-bit compressed
// size that counts the two signature bytes, the signature "CK" and one raw deflate
// stream whose dictionary is the output of the block before it. The uncompressed body
// is the text or binary body its format names.
#include <cstddef>
#include <string>
#include <string_view>

// False, with the body left unspecified, when a block breaks that layout, a block's
// stream is broken or gives other than its uncompressed size, or the body would pass
// `limit` bytes.
bool InflateXFileBody(std::string_view compressed, std::size_t limit, std::string* body);
