#pragma once
// What the dialog program is asked to show, read from its arguments: the kind of dialog
// ("--file-selection", "--entry", "--list", "--progress") and its options, each an
// argument of its own ("--title=Text"); the list's cells follow "--", row by row.
#include <optional>
#include <string>
#include <vector>

struct DialogRequest {
    enum class Kind { FileSelection, Entry, List, Progress };

    Kind kind = Kind::Entry;
    std::string title;
    // The line above an entry, a list or a progress bar.
    std::string text;
    // File selection: a folder instead of files, several files, the text between the
    // chosen paths and where the chooser starts (a folder when it ends with "/").
    bool directory = false;
    bool multiple = false;
    std::string separator = "|";
    std::string filename;
    // List: the columns' headings, the 1-based columns hidden and printed, and the cells.
    std::vector<std::string> columns;
    std::vector<size_t> hiddenColumns;
    size_t printColumn = 1;
    bool hideHeader = false;
    std::vector<std::string> cells;
    // Progress: the percentage shown first, no Cancel button, closing at 100.
    int percentage = 0;
    bool noCancel = false;
    bool autoClose = false;
};

// The request of the arguments (after the program's name); nothing, with the reason in
// `error`, when they name no kind or hold an option that does not belong to it.
std::optional<DialogRequest> ParseDialogRequest(const std::vector<std::string>& arguments, std::string& error);
