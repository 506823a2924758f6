#pragma once
// A list of texts kept in an XML file, one element per text ("MovieSetNumberPatterns.xml").
#include <string>
#include <string_view>
#include <vector>

// Appends the text of every element child of the root, in document order. A missing
// or malformed file appends nothing.
void LoadXmlStringList(std::wstring_view path, std::vector<std::wstring>* list);
