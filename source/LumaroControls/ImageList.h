#pragma once
// The pictures of an image control's text: one per line, a fallback after a "|";
// carriage returns are removed, each part trimmed of spaces, tabs and line ends, and
// lines without a picture skipped.
#include <string>
#include <string_view>
#include <vector>

struct ImageEntry {
    std::wstring name;
    std::wstring fallback;

    bool operator==(const ImageEntry&) const = default;
};

std::vector<ImageEntry> ParseImageText(const std::wstring& text);

// True for a picture whose name ends in ".png" (any case): such pictures bring their own
// transparency and go without mat and mask.
bool IsPngName(std::wstring_view name);
