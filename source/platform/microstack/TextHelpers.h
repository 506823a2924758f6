#pragma once
// The kit's string and URL helpers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits at every delimiter; empty pieces are kept ("a,,b" gives "a", "", "b").
std::vector<std::string> SplitString(std::string_view text, char delimiter);

// Without leading and trailing blanks and tabs.
std::string_view TrimBlanks(std::string_view text);

struct UrlParts {
    std::string host;
    std::uint16_t port = 80;
    // From the first "/" after the host; empty when there is none.
    std::string path;
};

// "http://10.0.0.2:5000/ctl/cds" gives ("10.0.0.2", 5000, "/ctl/cds"); the scheme is
// optional, the port 80 when absent. False when the port is not a number from 1 to
// 65535 or the host is empty.
bool SplitUrl(std::string_view url, UrlParts& parts);
