#pragma once
// The one path splitter of the metadata code. On Linux the drive is always empty,
// the folder runs up to and including the last "/", and the extension from the
// last "." of the name.
// It sits in the store's room rather than the metadata code's because the store's
// own path lookups split paths with it too, and the store may not include the
// metadata code.
#include <string>
#include <string_view>

struct PathParts {
    std::wstring drive;
    std::wstring folder;
    std::wstring name;
    // With its dot (".mp3"); empty when the name has no ".".
    std::wstring extension;
};

PathParts SplitPath(std::wstring_view path);

// The folder that holds path, without its trailing "/" ("/" for a file in the
// root). False when no parent can be formed: the path is "/" or has no "/".
bool ParentFolder(std::wstring_view path, std::wstring& parent);
