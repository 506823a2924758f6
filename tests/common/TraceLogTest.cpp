#include "ProductKeyValues.h"

#include "common/KernelObjects.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"
#include "support/SmallFileSystem.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using folder_test::IsolatedFolders;
using folder_test::ScopedEnvironment;

constexpr const char* Stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)";
constexpr DWORD Yuy2 = 'Y' | 'U' << 8 | 'Y' << 16 | '2' << 24;
constexpr GUID SomeGuid = MakeGuid("6B29FC40-CA47-1067-B31D-00DD010662DA");

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Each test has its own program name, so its switch event and log file are its own.
class TraceLogTest : public testing::Test {
protected:
    static std::wstring UniqueProgramName()
    {
        std::random_device random;
        wchar_t suffix[9];
        std::swprintf(suffix, 9, L"%08x", random());
        return std::wstring(L"LumaroTest") + suffix;
    }

    void SetSwitchValue(const std::wstring& program, DWORD value)
    {
        ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), value), ERROR_SUCCESS);
    }

    std::string LogPath(const std::wstring& program) const
    {
        return folders.DataFolder() + WideToUtf8(program) + ".log";
    }

    std::string ReadLog() const
    {
        std::ifstream file(LogPath(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    IsolatedFolders folders;
    std::wstring name = UniqueProgramName();
};

TEST_F(TraceLogTest, EveryLineOperationWritesItsForm)
{
    SetSwitchValue(name, 1);
    TraceSwitch traceSwitch(name);
    TraceLog log(&traceSwitch);

    struct Case {
        const char* what;
        std::function<void(ITraceLog&)> write;
        std::string pattern;
    };
    const std::string info = std::string("^I:") + Stamp + " ";
    const std::string error = std::string("^E:") + Stamp + " ";
    const Case cases[] = {
        {"Error", [](ITraceLog& l) { l.Error(E_FAIL, L"Open"); }, error + "Open, 0x80004005\r\n$"},
        {"Error with hr 0", [](ITraceLog& l) { l.Error(S_OK, L"Open"); }, "^$"},
        {"Error with hr 1", [](ITraceLog& l) { l.Error(S_FALSE, L"Open"); }, "^$"},
        {"Error1", [](ITraceLog& l) { l.Error1(E_INVALIDARG, L"Load", L"a.xml"); },
         error + "Load, 0x80070057, a\\.xml\r\n$"},
        {"Error2", [](ITraceLog& l) { l.Error2(E_FAIL, L"T", L"a", L"b"); }, error + "T, 0x80004005, a, b\r\n$"},
        {"Error3", [](ITraceLog& l) { l.Error3(E_FAIL, L"T", L"a", L"b", L"c"); },
         error + "T, 0x80004005, a, b, c\r\n$"},
        {"Error4", [](ITraceLog& l) { l.Error4(E_FAIL, L"T", L"a", L"b", L"c", L"d"); },
         error + "T, 0x80004005, a, b, c, d\r\n$"},
        {"Error1 to Error4 and ErrorGuid with success",
         [](ITraceLog& l) {
             l.Error1(S_OK, L"T", L"a");
             l.Error2(S_FALSE, L"T", L"a", L"b");
             l.Error3(S_OK, L"T", L"a", L"b", L"c");
             l.Error4(0x7FFFFFFF, L"T", L"a", L"b", L"c", L"d");
             l.ErrorGuid(S_OK, L"T", SomeGuid);
         },
         "^$"},
        {"Info", [](ITraceLog& l) { l.Info(L"Started"); }, info + "Started\r\n$"},
        {"Info with non-ASCII text", [](ITraceLog& l) { l.Info(L"Caf\u00e9 \U0001F600"); },
         info + "Caf\xc3\xa9 \xf0\x9f\x98\x80\r\n$"},
        {"Info with no text", [](ITraceLog& l) { l.Info(nullptr); }, info + "\r\n$"},
        {"ErrorGuid", [](ITraceLog& l) { l.ErrorGuid(E_FAIL, L"Class", SomeGuid); },
         error + "Class, \\{6B29FC40-CA47-1067-B31D-00DD010662DA\\}, 0x80004005\r\n$"},
        {"InfoFourCC", [](ITraceLog& l) { l.InfoFourCC(L"FourCC", Yuy2); }, info + "FourCC, YUY2\r\n$"},
        {"InfoFourCC ends at a zero byte", [](ITraceLog& l) { l.InfoFourCC(L"FourCC", 'H' | 'D' << 8 | 'X' << 24); },
         info + "FourCC, HD\r\n$"},
        {"InfoFourCCGuid", [](ITraceLog& l) { l.InfoFourCCGuid(L"Subtype", Yuy2, SomeGuid); },
         info + "Subtype, YUY2, \\{6B29FC40-CA47-1067-B31D-00DD010662DA\\}\r\n$"},
        {"InfoFourCCText", [](ITraceLog& l) { l.InfoFourCCText(L"Codec", Yuy2, L"video"); },
         info + "Codec, YUY2, video\r\n$"},
        {"Info2", [](ITraceLog& l) { l.Info2(L"Codec", L"MPEG"); }, info + "CodecMPEG\r\n$"},
        {"InfoInt", [](ITraceLog& l) { l.InfoInt(L"Count", -5); }, info + "Count, -5\r\n$"},
        {"InfoHex", [](ITraceLog& l) { l.InfoHex(L"Mask", 255); }, info + "Mask, 0xff\r\n$"},
        {"InfoHex of 0", [](ITraceLog& l) { l.InfoHex(L"Mask", 0); }, info + "Mask, 0x0\r\n$"},
        {"ErrorInt writes whatever the number", [](ITraceLog& l) { l.ErrorInt(L"Width", 0); }, error + "Width, 0\r\n$"},
        {"ErrorInts", [](ITraceLog& l) { l.ErrorInts(L"Size", 1, -2, 2147483647); },
         error + "Size, 1, -2, 2147483647\r\n$"},
    };
    for (const Case& c : cases) {
        const size_t before = ReadLog().size();
        c.write(log);
        const std::string written = ReadLog().substr(before);
        EXPECT_TRUE(std::regex_search(written, std::regex(c.pattern)))
            << c.what << ": " << testing::PrintToString(written);
    }

    ITraceLog* asInterface = nullptr;
    EXPECT_EQ(log.QueryInterface(ITraceLog::Iid, reinterpret_cast<void**>(&asInterface)), S_OK);
    EXPECT_EQ(asInterface, static_cast<ITraceLog*>(&log));
    void* other = nullptr;
    EXPECT_EQ(log.QueryInterface(MakeGuid("00020400-0000-0000-C000-000000000046"), &other), E_NOINTERFACE);
}

TEST_F(TraceLogTest, TheRegistryValueSwitchesTheLogAndVerboseDetail)
{
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, L"UPnPBasePort", 8200), ERROR_SUCCESS);
    struct Case {
        std::optional<DWORD> value;
        bool writes;
        BOOL verbose;
    };
    for (const Case& c :
         {Case{std::nullopt, false, FALSE}, Case{0, false, FALSE}, Case{1, true, FALSE}, Case{2, true, TRUE}}) {
        const std::wstring program = UniqueProgramName();
        if (c.value)
            SetSwitchValue(program, *c.value);
        TraceVerbose = !c.verbose;
        Settings::ProcessRecord().upnpBasePort = 0;
        TraceSwitch traceSwitch(program);
        TraceLog log(&traceSwitch);
        EXPECT_EQ(log.Info(L"Started"), c.writes ? S_OK : S_FALSE);
        EXPECT_EQ(std::filesystem::exists(LogPath(program)), c.writes) << c.value.value_or(99);
        EXPECT_EQ(TraceVerbose.load(), c.verbose) << c.value.value_or(99);
        EXPECT_EQ(Settings::ProcessRecord().upnpBasePort, 8200u);
    }
}

TEST_F(TraceLogTest, AnotherProcessSwitchesARunningProgramOffAndOn)
{
    SetSwitchValue(name, 1);
    TraceSwitch traceSwitch(name);
    TraceLog log(&traceSwitch);
    const std::wstring eventName = name + L"Log";
    auto switchTo = [&](bool on) {
        return RunChild([&] {
            SecurityAttributes shared;
            UniqueHandle event(CreateGlobalEvent(shared.Get(), TRUE, FALSE, eventName));
            if (!event)
                return 1;
            return (on ? SetEvent(event.Get()) : ResetEvent(event.Get())) ? 0 : 2;
        });
    };

    log.Info(L"one");
    ASSERT_EQ(switchTo(false), 0);
    log.Info(L"two");
    ASSERT_EQ(switchTo(true), 0);
    log.Info(L"three");
    log.Close();
    log.Info(L"four");
    log.ErrorInt(L"five", 5);

    std::vector<std::string> lines = Lines(ReadLog());
    ASSERT_EQ(lines.size(), 2u) << ReadLog();
    EXPECT_TRUE(lines[0].ends_with(" one\r"));
    EXPECT_TRUE(lines[1].ends_with(" three\r"));
}

TEST_F(TraceLogTest, ASecondProcessOfTheSameNameWritesNothing)
{
    SetSwitchValue(name, 1);
    TraceSwitch traceSwitch(name);
    TraceLog log(&traceSwitch);
    log.Info(L"first");
    int child = RunChild([&] {
        TraceSwitch second(name);
        TraceLog secondLog(&second);
        return secondLog.Info(L"second") == S_FALSE && secondLog.ErrorInt(L"again", 1) == S_FALSE ? 0 : 1;
    });
    EXPECT_EQ(child, 0);
    log.Info(L"third");

    std::vector<std::string> lines = Lines(ReadLog());
    ASSERT_EQ(lines.size(), 2u) << ReadLog();
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(std::string("I:") + Stamp + " first\r")));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(std::string("I:") + Stamp + " third\r")));
}

TEST_F(TraceLogTest, AMissingDataFolderWritesAndCreatesNothing)
{
    SetSwitchValue(name, 1);
    TraceSwitch traceSwitch(name);
    TraceLog log(&traceSwitch);
    const std::string missing = folders.DataFolder() + "missing/";
    {
        ScopedEnvironment elsewhere("LUMARO_DATA_DIR", missing);
        EXPECT_EQ(log.Info(L"lost"), S_FALSE);
        EXPECT_EQ(log.ErrorInts(L"lost", 1, 2, 3), S_FALSE);
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(log.Info(L"still lost: the open is not tried again"), S_FALSE);
    EXPECT_FALSE(std::filesystem::exists(LogPath(name)));
}

TEST_F(TraceLogTest, ThreadsNeverInterleaveLinesAndLockKeepsACallersLinesTogether)
{
    SetSwitchValue(name, 1);
    TraceSwitch traceSwitch(name);
    TraceLog log(&traceSwitch);
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 1000;
    std::atomic<bool> writing{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < linesPerThread; ++i)
                log.InfoInt((L"thread " + std::to_wstring(t) + L" line").c_str(), i);
        });
    }
    std::thread blocks([&] {
        for (int block = 0; writing; ++block) {
            log.Lock();
            for (int part = 0; part < 3; ++part)
                log.InfoInt((L"block " + std::to_wstring(block) + L" part").c_str(), part);
            log.Unlock();
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    writing = false;
    blocks.join();

    const std::regex threadLine(std::string("I:") + Stamp + " thread (\\d) line, (\\d+)\r");
    const std::regex blockLine(std::string("I:") + Stamp + " block (\\d+) part, (\\d)\r");
    std::vector<int> nextLine(threadCount, 0);
    int threadLines = 0;
    int expectedPart = 0;
    std::string openBlock;
    for (const std::string& line : Lines(ReadLog())) {
        std::smatch match;
        if (std::regex_match(line, match, threadLine)) {
            ASSERT_EQ(expectedPart, 0) << "a line came inside block " << openBlock;
            EXPECT_EQ(std::stoi(match[2]), nextLine[std::stoi(match[1])]++);
            ++threadLines;
        } else if (std::regex_match(line, match, blockLine)) {
            ASSERT_EQ(std::stoi(match[2]), expectedPart) << line;
            if (expectedPart == 0)
                openBlock = match[1];
            ASSERT_EQ(match[1], openBlock) << line;
            expectedPart = (expectedPart + 1) % 3;
        } else {
            FAIL() << "malformed line: " << testing::PrintToString(line);
        }
    }
    EXPECT_EQ(threadLines, threadCount * linesPerThread);
    EXPECT_EQ(expectedPart, 0);
}

std::uint64_t FreeBytesOf(const std::string& folder)
{
    struct statvfs status {};
    return ::statvfs(folder.c_str(), &status) == 0 ? std::uint64_t{status.f_bavail} * status.f_frsize : 0;
}

long long FileSize(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// On a 4 MB file system of its own: the log stops with one line before it takes the
// reserve, writes nothing while stopped, says so when it starts again, and never
// leaves a line cut short, even when someone else takes the last byte. Each failed
// step has its own exit code.
const test_support::ChildBody kLogOnASmallDisk("tracelog-small-disk", [](const test_support::ChildArguments& folder) {
    if (folder.size() != 1)
        return 10;
    if (!test_support::MountSmallFileSystem(folder[0], "4m").empty())
        return test_support::ChildNoSmallFileSystem;
    setenv("LUMARO_DATA_DIR", (folder[0] + "/").c_str(), 1);
    const std::wstring name = L"LumaroSmallDisk";
    if (settings_test::WriteDword(HKEY_LOCAL_MACHINE, (name + L"Log").c_str(), 1) != ERROR_SUCCESS)
        return 11;
    const TraceSwitch traceSwitch(name);
    TraceLog log(&traceSwitch);
    const std::string path = folder[0] + "/LumaroSmallDisk.log";
    const std::string ballast = folder[0] + "/ballast";
    if (log.Info(L"first") != S_OK || !test_support::FillFileSystem(ballast, kTraceLogReserve + 8192))
        return 12;
    int written = 0;
    while (written < 1000 && log.Info(L"a line that takes a little of what is left above the reserve") == S_OK)
        ++written;
    const long long stoppedSize = FileSize(path);
    if (written == 0 || written == 1000 || log.Error(E_FAIL, L"while stopped") != S_FALSE
        || FileSize(path) != stoppedSize)
        return 13;
    // tmpfs counts whole pages: the last line may have taken one.
    if (FreeBytesOf(folder[0]) + 4096 < kTraceLogReserve)
        return 14;
    ::unlink(ballast.c_str());
    if (log.Info(L"after") != S_OK)
        return 15;
    const std::vector<std::string> lines = Lines(test_support::ReadText(path));
    const std::string info = std::string("I:") + Stamp + " ";
    const std::vector<std::string> expectedEnd = {
        std::string("E:") + Stamp + " Trace log stopped: disk full, 0x80070070\r",
        info + "Trace log resumed\r",
        info + "after\r",
    };
    if (lines.size() != static_cast<size_t>(written) + 4 || !std::regex_match(lines[0], std::regex(info + "first\r")))
        return 16;
    for (size_t i = 0; i < expectedEnd.size(); ++i) {
        if (!std::regex_match(lines[lines.size() - expectedEnd.size() + i], std::regex(expectedEnd[i])))
            return 17;
    }

    // Someone else takes every byte while the log runs.
    if (!test_support::FillFileSystem(ballast, 0))
        return 18;
    for (int i = 0; i < 200; ++i)
        log.Info(L"a line that finds the disk full");
    const std::string text = test_support::ReadText(path);
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        return 19;
    for (const std::string& line : Lines(text)) {
        if (!std::regex_match(line, std::regex(std::string("[IE]:") + Stamp + " .*\r")))
            return 20;
    }
    return ChildOk;
});

TEST_F(TraceLogTest, OnAFullDiskTheLogStopsWithOneLineAndStartsAgainWhenThereIsRoom)
{
    const test_support::TemporaryFolder mountPoint("lumaro-small-log");
    const int result = kLogOnASmallDisk.Run({mountPoint.Path()});
    if (result == test_support::ChildNoSmallFileSystem)
        GTEST_SKIP() << "no user and mount namespace can be made";
    EXPECT_EQ(result, ChildOk);
}
}
