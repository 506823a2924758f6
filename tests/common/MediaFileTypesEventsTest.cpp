// Reloading the file-type table and the two machine-wide change events. The events
// have fixed names, so every test that signals them lives in this one test.
#include "common/MediaFileTypes.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A consumer process: drains a change left over from earlier runs, reports ready,
// waits for the reload and then sees exactly one change. Exit 0 on success.
int Consume(SuffixChangeConsumer consumer, SignalPipe& ready, SignalPipe& go)
{
    MediaFileTypes::RefreshIfChanged(consumer);
    ready.Signal();
    if (!go.Await())
        return 10;
    if (!MediaFileTypes::RefreshIfChanged(consumer))
        return 11;
    if (MediaFileTypes::RefreshIfChanged(consumer))
        return 12;
    return 0;
}

std::wstring WriteFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
    return Utf8ToWide(path.string());
}

std::string ManyEntries(const std::string& mime)
{
    std::string xml = "<Suffixes>";
    for (int i = 0; i < 200; ++i)
        xml += "<Suffix name=\"x" + std::to_string(i) + "\" type=\"other\" mime=\"" + mime + "\"/>";
    return xml + "<Suffix name=\"mp3\" type=\"audio\" mime=\"" + mime + "\"/></Suffixes>";
}

TEST(MediaFileTypesEventsTest, ReloadReachesEachConsumerOnceAndNeverShowsAHalfTable)
{
    const test_support::TemporaryFolder folder("lumaro-suffix-events");
    ASSERT_FALSE(folder.Path().empty());
    const std::wstring install = WriteFile(folder.File("install.xml"), ManyEntries("audio/one"));
    const std::wstring data = WriteFile(folder.File("data.xml"), ManyEntries("audio/two"));

    // The consumers start before this process has touched the table.
    SignalPipe monitorReady;
    SignalPipe monitorGo;
    SignalPipe serverReady;
    SignalPipe serverGo;
    const pid_t monitor =
        StartChild([&] { return Consume(SuffixChangeConsumer::FileChangeMonitor, monitorReady, monitorGo); });
    const pid_t server = StartChild([&] { return Consume(SuffixChangeConsumer::MediaServer, serverReady, serverGo); });
    EXPECT_TRUE(monitorReady.Await());
    EXPECT_TRUE(serverReady.Await());

    MediaFileTypes::Init(install, data);
    MediaFileTypes::Reload();
    monitorGo.Signal();
    serverGo.Signal();
    EXPECT_EQ(WaitChild(monitor), 0);
    EXPECT_EQ(WaitChild(server), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                if (MediaFileTypes::Lookup(L"mp3") != stypeAudio || MediaFileTypes::Lookup(L"x199") != stypeOther)
                    ++misses;
            }
        });
    }
    for (int i = 0; i < 50; ++i)
        MediaFileTypes::Reload();
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(misses, 0);

    // This process is no consumer: leave no signal behind for the next run.
    MediaFileTypes::RefreshIfChanged(SuffixChangeConsumer::FileChangeMonitor);
    MediaFileTypes::RefreshIfChanged(SuffixChangeConsumer::MediaServer);
}

}
