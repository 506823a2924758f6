#pragma once
// How many file descriptors of a process refer to a file, read from /proc. Header-only,
// so that tests of any layer can use it.
#include <filesystem>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace test_support {

// 0 when the file does not exist or the process is gone.
inline int CountOpenDescriptors(const std::string& path, pid_t pid = getpid())
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error)
        return 0;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) == target)
            ++count;
    }
    return count;
}

} // namespace test_support
