#pragma once
// The pictures of an image control's text: one per line, a fallback after a "|";
// carriage returns are removed, each part trimmed of spaces, tabs and line ends, and
// lines without a picture skipped.
#include <string>
#include <vector>

struct ImageEntry {
    std::wstring name;
    std::wstring fallback;

    bool operator==(const ImageEntry&) const = default;
};

std::vector<ImageEntry> ParseImageText(const std::wstring& text);
