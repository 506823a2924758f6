#include "ProductKeyValues.h"

#include "common/ProgramNames.h"
#include "common/TraceLog.h"
#include "common/TraceLogReader.h"
#include "platform/fs/IsolatedFolders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using folder_test::IsolatedFolders;

DATE Date(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME time{year, month, 0, day, hour, minute, second, 0};
    DATE date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&time, &date));
    return date;
}

class TraceLogReaderTest : public testing::Test {
protected:
    void WriteLog(const std::string& text)
    {
        std::ofstream(folders.DataFolder() + "LumaroReaderTest.log", std::ios::binary) << text;
    }

    IsolatedFolders folders;
};

TEST_F(TraceLogReaderTest, ReadsKindTimeAndTextOfEachLine)
{
    WriteLog("I:2007-03-05T21:04:09 Started\r\n"
             "E:2007-03-05T21:04:10 Open, 0x80004005\r\n"
             "no stamp here\r\n"
             "I:2007-13-45T21:04:09 bad month\r\n"
             "X:nothing\r\n"
             "I:2008-02-29T00:00:00 last line without an end");
    TraceLogReader reader;
    ASSERT_TRUE(reader.Open(L"LumaroReaderTest"));

    struct Expected {
        BOOL isError;
        DATE time;
        const wchar_t* text;
    };
    const DATE untouched = 1.5;
    const DATE started = Date(2007, 3, 5, 21, 4, 9);
    const Expected lines[] = {
        {FALSE, started, L" Started\r\n"},
        {TRUE, Date(2007, 3, 5, 21, 4, 10), L" Open, 0x80004005\r\n"},
        {FALSE, untouched, L" stamp here\r\n"},
        {FALSE, untouched, L" bad month\r\n"},
        {FALSE, untouched, L""},
        {FALSE, Date(2008, 2, 29, 0, 0, 0), L" last line without an end"},
    };
    for (const Expected& expected : lines) {
        TraceLogEntry entry;
        entry.time = untouched;
        ASSERT_TRUE(reader.ReadEntry(&entry));
        EXPECT_EQ(entry.isError, expected.isError) << testing::PrintToString(expected.text);
        EXPECT_EQ(entry.time, expected.time) << testing::PrintToString(expected.text);
        EXPECT_EQ(entry.text, expected.text);
    }
    TraceLogEntry entry;
    EXPECT_FALSE(reader.ReadEntry(&entry));
}

TEST_F(TraceLogReaderTest, AMissingLogGivesNoEntries)
{
    TraceLogReader reader;
    EXPECT_FALSE(reader.Open(L"LumaroNoSuchProgram"));
    TraceLogEntry entry;
    EXPECT_FALSE(reader.ReadEntry(&entry));
    TraceLogReader unopened;
    EXPECT_FALSE(unopened.ReadEntry(&entry));
}

TEST_F(TraceLogReaderTest, ReadsBackWhatTheProcessLogWrote)
{
    const std::wstring program = L"LumaroReaderTest" + std::to_wstring(::getpid());
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
    TraceLogReader early;
    EXPECT_FALSE(early.Open());
    EXPECT_EQ(GetTraceLog().Info(L"before the start"), S_FALSE);

    StartTracing(program);
    StartTracing(ProgramName::MainProgram);
    ASSERT_NE(GetTraceSwitch(), nullptr);
    EXPECT_EQ(GetTraceSwitch()->Name(), program);
    EXPECT_EQ(GetTraceLog().Info(L"Caf\u00e9 \U0001F600 \u65e5\u672c"), S_OK);
    EXPECT_EQ(GetTraceLog().Error(E_FAIL, L"Stopped"), S_OK);

    TraceLogReader reader;
    ASSERT_TRUE(reader.Open());
    TraceLogEntry entry;
    ASSERT_TRUE(reader.ReadEntry(&entry));
    EXPECT_FALSE(entry.isError);
    EXPECT_GT(entry.time, Date(2020, 1, 1, 0, 0, 0));
    EXPECT_EQ(entry.text, L" Caf\u00e9 \U0001F600 \u65e5\u672c\r\n");
    ASSERT_TRUE(reader.ReadEntry(&entry));
    EXPECT_TRUE(entry.isError);
    EXPECT_EQ(entry.text, L" Stopped, 0x80004005\r\n");
    EXPECT_FALSE(reader.ReadEntry(&entry));
}

}
