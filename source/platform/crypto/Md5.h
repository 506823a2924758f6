#pragma once
// The one MD5 routine of every program: request signatures and service login tokens.
#include <cstddef>
#include <string>

// Writes the digest of `length` bytes as 32 lower-case hexadecimal digits into `text`.
// False when the digest cannot be made; `text` is then left unchanged.
bool Md5HexDigest(const void* data, std::size_t length, std::string& text);
