// Reloading the file-type table and the two machine-wide change events. The events
// have fixed names, so every test that signals them lives in this one test.
#include "common/MediaFileTypes.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A one-way channel of single bytes between processes.
class Channel {
public:
    Channel()
    {
        if (pipe(fds.data()) != 0)
            fds = {-1, -1};
    }
    ~Channel()
    {
        for (int fd : fds) {
            if (fd >= 0)
                close(fd);
        }
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void Send(char byte) { [[maybe_unused]] ssize_t written = write(fds[1], &byte, 1); }
    bool Receive(char expected)
    {
        pollfd entry{fds[0], POLLIN, 0};
        char byte = 0;
        return poll(&entry, 1, 20000) == 1 && read(fds[0], &byte, 1) == 1 && byte == expected;
    }

private:
    std::array<int, 2> fds{};
};

pid_t Spawn(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60);
        _exit(body());
    }
    return pid;
}

int Reap(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A consumer process: drains a change left over from earlier runs, reports ready,
// waits for the reload and then sees exactly one change. Exit 0 on success.
int Consume(SuffixChangeConsumer consumer, Channel& ready, Channel& go)
{
    MediaFileTypes::RefreshIfChanged(consumer);
    ready.Send('r');
    if (!go.Receive('g'))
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
    std::string pattern = (std::filesystem::temp_directory_path() / "lumaro-suffix-events-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::wstring install = WriteFile(folder / "install.xml", ManyEntries("audio/one"));
    const std::wstring data = WriteFile(folder / "data.xml", ManyEntries("audio/two"));

    // The consumers start before this process has touched the table.
    Channel monitorReady;
    Channel monitorGo;
    Channel serverReady;
    Channel serverGo;
    const pid_t monitor =
        Spawn([&] { return Consume(SuffixChangeConsumer::FileChangeMonitor, monitorReady, monitorGo); });
    const pid_t server = Spawn([&] { return Consume(SuffixChangeConsumer::MediaServer, serverReady, serverGo); });
    EXPECT_TRUE(monitorReady.Receive('r'));
    EXPECT_TRUE(serverReady.Receive('r'));

    MediaFileTypes::Init(install, data);
    MediaFileTypes::Reload();
    monitorGo.Send('g');
    serverGo.Send('g');
    EXPECT_EQ(Reap(monitor), 0);
    EXPECT_EQ(Reap(server), 0);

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
    std::filesystem::remove_all(folder);
}

}
