/*
 * Builds the option lists for the file, folder, text and progress dialogs and splits a chooser's
 * output into paths. Texts are converted to UTF-8 on the way out and paths back to wide strings on
 * the way in.
 */
#include "Lumaro/shell/DialogArguments.h"

#include "platform/text/Utf.h"

#include <sstream>

namespace {

std::string Title(const std::wstring& title)
{
    return "--title=" + WideToUtf8(title.empty() ? std::wstring(L"Lumaro") : title);
}

}

namespace DialogArguments {

std::vector<std::string> OpenFiles(const std::wstring& title)
{
    // The line break as separator matches ChosenPaths, which splits at line breaks; another
    // separator would join several files into one path.
    return {"--file-selection", "--multiple", "--separator=\n", Title(title)};
}

std::vector<std::string> ChooseFolder(const std::wstring& title, const std::wstring& start)
{
    std::vector<std::string> arguments{"--file-selection", "--directory", Title(title)};
    // The closing slash marks the start as a folder to open: "/home/music" is passed as
    // "/home/music/", and one already there is not doubled.
    if (!start.empty())
        arguments.push_back("--filename=" + WideToUtf8(start) + (start.ends_with(L'/') ? "" : "/"));
    return arguments;
}

std::vector<std::string> TextEntry(const std::wstring& caption)
{
    return {"--entry", Title(caption), "--text=" + WideToUtf8(caption)};
}

std::vector<std::string> Progress(const std::wstring& caption)
{
    return {"--progress",  Title(caption), "--text=" + WideToUtf8(caption),
            "--no-cancel", "--auto-close", "--percentage=0"};
}

std::vector<std::wstring> ChosenPaths(const std::string& output)
{
    std::vector<std::wstring> paths;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty())
            paths.push_back(Utf8ToWide(line));
    }
    return paths;
}

}
