#pragma once
// The ffmpeg tools for tests that make media at test time, and a capture of what
// the process writes to standard error. Header-only, so that tests of any layer can
// use it without linking.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/MediaCache.h"
#include "support/TemporaryFolder.h"

namespace test_support {

// Runs "ffmpeg -y" quietly with the arguments; true when it succeeded. Media made from
// generated sources alone comes through the cache of MediaCache.h when there is one.
inline bool RunFfmpeg(const std::string& arguments)
{
    const auto run = [](const std::string& command) { return std::system(command.c_str()) == 0; };
    const std::string prefix = "ffmpeg -hide_banner -loglevel error -nostdin -y ";
    const std::string suffix = " </dev/null >/dev/null 2>&1";
    if (const char* cache = std::getenv("LUMARO_MEDIA_CACHE"); cache && *cache)
        return RunFfmpegThroughCache(prefix, arguments, suffix, cache, run);
    return run(prefix + arguments + suffix);
}

// What "ffprobe -of json -show_format -show_streams" prints for the file; empty on failure.
inline std::string FfprobeJson(const std::string& path)
{
    const std::string command =
        "ffprobe -v quiet -of json -show_format -show_streams '" + path + "' </dev/null 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string output;
    char buffer[4096];
    for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, read);
    return ::pclose(pipe) == 0 ? output : std::string();
}

// Collects what is written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        char pattern[] = "/tmp/lumaro-stderr-XXXXXX";
        const int fd = ::mkstemp(pattern);
        path_ = pattern;
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
        ::unlink(path_.c_str());
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string Take()
    {
        std::fflush(stderr);
        const std::vector<unsigned char> bytes = ReadBytes(path_);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    int saved_ = -1;
    std::string path_;
};

} // namespace test_support
