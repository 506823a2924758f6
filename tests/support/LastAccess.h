#pragma once
// A file's last access as a witness that nothing read it: set an hour before its last
// change, any read moves it (under "relatime" as under "strictatime").
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace test_support {

// The file's last access in seconds, -1 when it cannot be read.
inline long long LastAccess(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_atim.tv_sec) : -1;
}

// Sets the last access an hour before the last change; the access set, -1 on failure.
inline long long SetAccessBeforeChange(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return -1;
    const timespec times[2] = {{status.st_mtim.tv_sec - 3600, 0}, {UTIME_OMIT, UTIME_OMIT}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? times[0].tv_sec : -1;
}

} // namespace test_support
