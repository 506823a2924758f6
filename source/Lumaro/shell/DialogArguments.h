#pragma once
// The dialog program's arguments for the host window's dialogs, and the paths a file
// or folder chooser printed.
#include <string>
#include <vector>

namespace DialogArguments {

// Several existing files, one path a line.
std::vector<std::string> OpenFiles(const std::wstring& title);
// An existing folder, starting at `start` when it is not empty.
std::vector<std::string> ChooseFolder(const std::wstring& title, const std::wstring& start);
// One line of text.
std::vector<std::string> TextEntry(const std::wstring& caption);
// A progress bar fed with percentages.
std::vector<std::string> Progress(const std::wstring& caption);

// The chooser's lines as paths, the empty ones left out.
std::vector<std::wstring> ChosenPaths(const std::string& output);

}
