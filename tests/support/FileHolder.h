#pragma once
// A child process that holds a file open with the given flags until it is
// released: another program writing (or reading) a file, for the busy tests.
// Header-only, so that tests of any layer can use it without linking.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "support/ChildProcess.h"

namespace test_support {

class FileHolder {
public:
    FileHolder(const std::string& path, int flags)
    {
        pid_ = StartChild([&] {
            const int file = ::open(path.c_str(), flags);
            if (file < 0)
                return 2;
            ready_.Signal();
            if (!release_.Await(std::chrono::seconds(60)))
                return 4;
            ::close(file);
            return ChildOk;
        });
        started_ = pid_ > 0 && ready_.Await();
    }
    ~FileHolder() { Release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // True once the child holds the file open.
    bool Started() const { return started_; }

    // Lets the child close the file and end; answers its exit code (0 when all went well).
    int Release()
    {
        if (pid_ <= 0)
            return -1;
        release_.Signal();
        const int exitCode = WaitChild(pid_);
        pid_ = -1;
        return exitCode;
    }

private:
    SignalPipe ready_;
    SignalPipe release_;
    pid_t pid_ = -1;
    bool started_ = false;
};

} // namespace test_support
