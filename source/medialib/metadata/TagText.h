#pragma once
// Text rules that every tag reader shares.
#include <string>
#include <string_view>
#include <vector>

// Adds the names of a name list to a sorted list without duplicates. "AC/DC"
// (exactly) is appended whole; any other text is cut at ",", "/" and "|", each piece
// trimmed of blanks, and each new name inserted at its place in the user's collation
// ignoring case, width and kana type. A name equal to one already there is dropped,
// so the first spelling stays. An empty text adds nothing.
void SplitNameList(std::wstring_view text, std::vector<std::wstring>& list);

// Completes a date read from a tag: 1 to 4 characters get "-01-01", 5 to 7 get "-01",
// more than 10 are cut to 10; 8 to 10 (and an empty text) stay.
void CompleteTagDate(std::wstring& date);

// Makes a track number plain decimal: the value of its leading number ("3/12" gives
// "3", "07" gives "7"); zero or no number empties it.
void MakeTrackNumeric(std::wstring& track);
