#pragma once
// A cache of the media that tests make with ffmpeg from its generated sources alone
// (testsrc, sine and the other lavfi inputs). Such a file depends on nothing but the
// arguments and the ffmpeg program, yet many suites make the same clips again in every
// case. When LUMARO_MEDIA_CACHE names a folder, each one is made there once and copied
// out to where the test asked for it. Header-only, as MediaTools.h is.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace test_support {

// The words of a command line as the shell splits them, for the quoting these tests
// use (single and double quotes, no escapes); none when the line holds anything else
// the shell would act on.
inline std::optional<std::vector<std::string>> ShellWords(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = line.find(c, i + 1);
            if (end == std::string::npos)
                return std::nullopt;
            const std::string quoted = line.substr(i + 1, end - i - 1);
            if (c == '"' && quoted.find_first_of("$`\\") != std::string::npos)
                return std::nullopt;
            word += quoted;
            inWord = true;
            i = end;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else if (std::string_view("|&;<>()$`\\*?[~#\n").find(c) != std::string_view::npos) {
            return std::nullopt;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

inline std::string ShellQuoted(const std::string& word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// True when every input is a generated source and the last word, the output, is the
// only file the command names.
inline bool MadeFromGeneratedSources(const std::vector<std::string>& words)
{
    if (words.size() < 2 || words.back().find('%') != std::string::npos || words.back() == "-")
        return false;
    bool anyInput = false;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i].starts_with("/") || words[i].starts_with("./") || words[i].starts_with("file:"))
            return false;
        if (words[i] == "-i") {
            if (i < 2 || words[i - 2] != "-f" || words[i - 1] != "lavfi")
                return false;
            anyInput = true;
        }
    }
    return anyInput;
}

// Runs "sh -c command" with the arguments' output in the cache: the cached copy when
// there is one, else made there first. False when ffmpeg failed.
inline bool RunFfmpegThroughCache(const std::string& prefix, const std::string& arguments, const std::string& suffix,
                                  const std::string& cacheFolder, bool (*run)(const std::string&))
{
    const std::optional<std::vector<std::string>> words = ShellWords(arguments);
    if (!words || !MadeFromGeneratedSources(*words))
        return run(prefix + arguments + suffix);
    struct stat program {};
    if (::stat("/usr/bin/ffmpeg", &program) != 0)
        return run(prefix + arguments + suffix);
    // FNV-1a over the program's identity and every word but the output's folder.
    std::uint64_t key = 14695981039346656037ull;
    const auto mix = [&key](const std::string& text) {
        for (const unsigned char c : text + '\0')
            key = (key ^ c) * 1099511628211ull;
    };
    mix(std::to_string(program.st_size) + ":" + std::to_string(program.st_mtime));
    for (std::size_t i = 0; i + 1 < words->size(); ++i)
        mix((*words)[i]);
    const std::filesystem::path output = words->back();
    mix(output.extension().string());
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(key));
    const std::filesystem::path cached = std::filesystem::path(cacheFolder) / (name + output.extension().string());
    std::error_code error;
    if (!std::filesystem::exists(cached, error)) {
        std::filesystem::create_directories(cacheFolder, error);
        // Made under a name of this process's own, then renamed, so that suites making
        // the same clip at once never see half of it.
        const std::filesystem::path making = std::filesystem::path(cacheFolder)
            / (std::string(name) + "." + std::to_string(::getpid()) + output.extension().string());
        std::string command = prefix;
        for (std::size_t i = 0; i + 1 < words->size(); ++i)
            command += ShellQuoted((*words)[i]) + " ";
        if (!run(command + ShellQuoted(making.string()) + suffix)) {
            std::filesystem::remove(making, error);
            return false;
        }
        std::filesystem::rename(making, cached, error);
        if (error)
            return false;
    }
    return std::filesystem::copy_file(cached, output, std::filesystem::copy_options::overwrite_existing, error);
}

} // namespace test_support
