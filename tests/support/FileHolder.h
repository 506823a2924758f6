#pragma once
// A child process that holds a file open with the given flags until it is
// released: another program writing (or reading) a file, for the busy tests.
// Header-only, so that tests of any layer can use it without linking.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace test_support {

class FileHolder {
public:
    FileHolder(const std::string& path, int flags)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0)
            return;
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int file = ::open(path.c_str(), flags);
            if (file < 0)
                _exit(2);
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1)
                _exit(3);
            // Returns when the parent closes its end.
            if (::read(release[0], &byte, 1) < 0)
                _exit(4);
            ::close(file);
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        releaseFd_ = release[1];
        char byte = 0;
        started_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~FileHolder() { Release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // True once the child holds the file open.
    bool Started() const { return started_; }

    // Lets the child close the file and end; answers its exit code (0 when all went well).
    int Release()
    {
        if (releaseFd_ >= 0) {
            ::close(releaseFd_);
            releaseFd_ = -1;
        }
        if (pid_ <= 0)
            return -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool started_ = false;
};

} // namespace test_support
