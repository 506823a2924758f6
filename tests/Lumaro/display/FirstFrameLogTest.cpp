// The start's trace of the main engine's first frames: the first frame shown, and the
// first complete one (the last frame that changed before a tick that changed nothing),
// each logged once.
#include "Lumaro/display/FirstFrameLog.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "platform/fs/IsolatedFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kProgram = L"FirstFrameLogTest";

struct Sequence {
    const char* name;
    std::vector<bool> changed;
    // The stages logged, in order.
    std::vector<std::string> stages;
};

TEST(FirstFrameLogTest, TheFirstFrameAndTheFirstCompleteOneAreLoggedOnce)
{
    folder_test::IsolatedFolders folders;
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (std::wstring(kProgram) + L"Log").c_str(), 1),
              ERROR_SUCCESS);
    StartTracing(kProgram);
    const std::vector<Sequence> sequences = {
        {"a page still fading in", {true, true, true}, {"home page first frame"}},
        {"a page complete at once", {true, false}, {"home page first frame", "home page complete"}},
        {"a fade, then changes later",
         {true, true, false, true, false},
         {"home page first frame", "home page complete"}},
        // The first frame counts as one whatever its tick said.
        {"a first tick without change", {false, false, false}, {"home page first frame", "home page complete"}},
    };
    for (const Sequence& sequence : sequences) {
        GetTraceLog().Info(L"sequence");
        FirstFrameLog frames;
        for (const bool changed : sequence.changed)
            frames.FrameShown(changed);
    }
    GetTraceLog().Close();
    std::stringstream text;
    text << std::ifstream(GetTraceLogPath(kProgram)).rdbuf();

    // The stages of each sequence, with their milliseconds.
    const std::regex stageLine(R"(^I:\S+ Start stage: (.+), (-?\d+)\r?$)");
    std::vector<std::vector<std::pair<std::string, long>>> logged;
    for (std::string line; std::getline(text, line);) {
        std::smatch match;
        if (line.find(" sequence") != std::string::npos)
            logged.emplace_back();
        else if (std::regex_match(line, match, stageLine) && !logged.empty())
            logged.back().emplace_back(match[1], std::stol(match[2]));
    }
    ASSERT_EQ(logged.size(), sequences.size()) << text.str();
    for (size_t index = 0; index < sequences.size(); ++index) {
        const Sequence& sequence = sequences[index];
        std::vector<std::string> names;
        for (const auto& [name, milliseconds] : logged[index]) {
            names.push_back(name);
            EXPECT_GE(milliseconds, 0) << sequence.name;
        }
        EXPECT_EQ(names, sequence.stages) << sequence.name;
        // Complete at the end of the last frame that changed, never before the first.
        if (logged[index].size() == 2) {
            EXPECT_GE(logged[index][1].second, logged[index][0].second) << sequence.name;
        }
    }
}

} // namespace
