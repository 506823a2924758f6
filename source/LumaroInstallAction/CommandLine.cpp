/*
 * Matches the start of the text against a fixed table of command words, then reads the level and
 * the folder from what follows the matching word. Text that matches no entry gives the defaults:
 * no phase, level 0 and an empty folder.
 */
#include "LumaroInstallAction/CommandLine.h"

#include <algorithm>
#include <climits>
#include <cwctype>

namespace {

struct CommandWord {
    const wchar_t* prefix;
    InstallPhase phase;
};

constexpr CommandWord CommandWords[] = {
    {L"/Install ", InstallPhase::Install},
    {L"/Commit ", InstallPhase::Commit},
    {L"/Uninstall ", InstallPhase::Uninstall},
    {L"/Rollback ", InstallPhase::Rollback},
};

int ReadLevel(const std::wstring& text, size_t at)
{
    long level = 0;
    // The test against 128 keeps out digits of other scripts, for which subtracting '0' gives no
    // digit value. Capping after each digit holds a long run at INT_MAX, which relies on long
    // being wider than int.
    for (; at < text.size() && std::iswdigit(text[at]) && text[at] < 128; ++at)
        level = std::min<long>(level * 10 + (text[at] - L'0'), INT_MAX);
    return static_cast<int>(level);
}

}

InstallCommand ParseCommandLine(const std::wstring& commandLine)
{
    InstallCommand command;
    for (const CommandWord& word : CommandWords) {
        const std::wstring prefix = word.prefix;
        if (commandLine.compare(0, prefix.size(), prefix) != 0)
            continue;
        command.phase = word.phase;
        command.uiLevel = ReadLevel(commandLine, prefix.size());
        // In "/Install 5 /opt/x/" the prefix takes 9 characters, the level is at index 9, the
        // blank at 10 and the folder starts at 11.
        const size_t blank = commandLine.find(L' ', prefix.size());
        if (blank != std::wstring::npos)
            command.folder = commandLine.substr(blank + 1);
        break;
    }
    return command;
}
