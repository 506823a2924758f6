#pragma once
// The token stream of a binary ".x" file written out as the tokens of the text form, so
// that one reader serves both: names, strings, integers and integer lists, float lists
// (4-byte or 8-byte floats), GUIDs and braces; the keywords and punctuation of template
// declarations become their words, which the reader skips with the template. Every
// length is checked against what the body still holds before it is read.
#include <cstddef>
#include <string>
#include <string_view>

// How long the text of one body may grow: a binary float takes four bytes and its text
// up to sixteen characters.
inline constexpr std::size_t kMaxXFileText = 64 * 1024 * 1024;

// False, with the text left unspecified, when a token is unknown, a length runs past
// the body, a name or string holds a character the text form cannot carry, or the text
// would pass kMaxXFileText.
bool XFileBinaryToText(std::string_view body, bool doubleFloats, std::string* text);
