#pragma once
// The small markup of the Text control. Tags between "<" and ">": "f1" to "f5" choose a
// font, optionally with a size step ("f2+4", "f2-3"); "a" opens a link (single line);
// "br", "p" and "hr" break paragraphs and add separators (multiline). A "<" without ">"
// drops the rest; each run's text is decoded as XML character data.
#include "LumaroControls/text/TextRun.h"

#include <string_view>
#include <vector>

// The runs of text in the multiline grammar (paragraphs) or the single-line one (runs
// side by side, links among them).
std::vector<TextRun> ParseFormattedText(std::wstring_view text, bool multiline);
