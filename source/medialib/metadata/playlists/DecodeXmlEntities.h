#pragma once
// Makes the loose XML of ASX playlists loadable: tag and attribute names become lower
// case, every ampersand that starts no entity or character reference becomes "&amp;"
// (URLs with bare "&" parameters), and without `utf8` every byte of 128 or more
// becomes a character reference of its own value, so the text is read as Latin-1
// whatever it declares.
#include <string>
#include <string_view>

std::string DecodeXmlEntities(std::string_view text, bool utf8);
